// The real-time timer's pacing as the show's frame wait meets it: each wait
// returns as its period's time comes, although the player thread renders in
// bursts and sleeps in between; the period after a cue comes as the cue's
// row is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/sound/sound_library.h"
#include "tests/live/live_timer.h"
#include "tests/sound/sound_fixture.h"

namespace {

int ticks = 0;
void count_tick() { ticks += 1; }

TEST(LiveTimer, FrameWaitsReturnAsTheirPeriodsAreHeard) {
    sound_test::SongShape shape;
    shape.bpm = 175;
    const sound_test::TempFile file(sound_test::build_module(shape));
    sound::Module* module = live_test::start_timer(file.path(), count_tick, nullptr);
    ASSERT_NE(module, nullptr);
    sound::Playback* playing = sound::play_module(module, 1);
    ASSERT_NE(playing, nullptr);

    // A second of frames after the start has settled, each frame taking
    // the periods its wait brings, as the show does.
    using Clock = std::chrono::steady_clock;
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < settle) sound::wait_timer(20);
    std::vector<Clock::time_point> returns;
    const int first = ticks;
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
        sound::wait_timer(20);
        returns.push_back(Clock::now());
    }
    const int periods = ticks - first;
    EXPECT_GE(periods, 55);
    EXPECT_LE(periods, 85);
    // A period is 14.3 ms. Periods handed over only when the player thread
    // wakes to render would come in bunches, the waits after the first of a
    // bunch returning at once.
    int paced = 0;
    for (std::size_t i = 1; i < returns.size(); ++i) paced += returns[i] - returns[i - 1] >= std::chrono::milliseconds(7);
    EXPECT_GE(paced, static_cast<int>(returns.size() - 1) * 8 / 10)
        << paced << " of " << returns.size() - 1 << " waits took their period's time";

    live_test::stop_timer(module, playing);
}

bool cue_arrived = false;
void note_cue(uint32_t, uint32_t, uint32_t) { cue_arrived = true; }

double median_ms(std::vector<std::chrono::steady_clock::duration> spans) {
    std::sort(spans.begin(), spans.end());
    return std::chrono::duration<double, std::milli>(spans[spans.size() / 2]).count();
}

// The parts react to a cue in the frame after the next period. That period
// is handed over as the cue's row is heard, not at its own start: rows of
// 0.12 s begin 0, 5.7, 11.4, 2.9 and 8.6 ms into their periods, so the wait
// after a cue's period returns after about 7 to 14 ms rather than 14.3.
TEST(LiveTimer, ThePeriodAfterACueComesAsTheCuesRowIsHeard) {
    sound_test::SongShape shape;
    for (int pattern = 0; pattern < shape.patterns; ++pattern)
        for (int row = 0; row < shape.rows; ++row) shape.cues.push_back({pattern, row, 1, 1});
    const sound_test::TempFile file(sound_test::build_module(shape));
    sound::Module* module = live_test::start_timer(file.path(), count_tick, nullptr);
    ASSERT_NE(module, nullptr);
    sound::Playback* playing = sound::play_module(module, 1);
    ASSERT_NE(playing, nullptr);
    ASSERT_TRUE(sound::set_sync_callback(playing, note_cue));

    using Clock = std::chrono::steady_clock;
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < settle) sound::wait_timer(20);
    std::vector<Clock::duration> after_cue, others;
    cue_arrived = false;
    sound::wait_timer(20);
    Clock::time_point last = Clock::now();
    bool last_had_cue = cue_arrived;
    const auto end = last + std::chrono::milliseconds(2500);
    while (Clock::now() < end) {
        cue_arrived = false;
        sound::wait_timer(20);
        const Clock::time_point now = Clock::now();
        (last_had_cue ? after_cue : others).push_back(now - last);
        last = now;
        last_had_cue = cue_arrived;
    }
    ASSERT_GE(after_cue.size(), 12u);
    EXPECT_LT(median_ms(after_cue), 11.5);
    EXPECT_GT(median_ms(others), 13.0);

    sound::set_sync_callback(playing, nullptr);
    live_test::stop_timer(module, playing);
}

}  // namespace
