// The real-time timer's pacing as the show's frame wait meets it: each wait
// returns as its period's time comes, although the player thread renders in
// bursts and sleeps in between.
#include <gtest/gtest.h>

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

}  // namespace
