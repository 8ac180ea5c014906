// The browser backend's heard clock: blocks scheduled gap-free on the audio
// context's timeline, a new stretch when rendering fell behind, and the
// frame heard at a given context time (native, no browser needed).
#include <gtest/gtest.h>

#include "platform/web/heard_clock.h"

namespace {

constexpr int rate = 48000;
constexpr double min_lead = 0.01;
constexpr double start_lead = 0.06;

// Schedules `frames` at the start the clock chooses for context time `now`.
double schedule(sound::HeardClock& clock, uint64_t frames, double now) {
    const double start = clock.next_block_start(now, min_lead, start_lead);
    clock.scheduled(frames, start);
    return start;
}

TEST(HeardClock, FirstBlockStartsAheadOnAWholeFrame) {
    sound::HeardClock clock;
    clock.reset(rate);
    const double start = schedule(clock, 480, 1.00001);
    EXPECT_GE(start, 1.00001 + start_lead);
    EXPECT_DOUBLE_EQ(start * rate, static_cast<double>(static_cast<uint64_t>(start * rate + 0.5)));
    EXPECT_EQ(clock.gap_count(), 0u);
}

TEST(HeardClock, BlocksFollowGapFreeWhileAhead) {
    sound::HeardClock clock;
    clock.reset(rate);
    const double first = schedule(clock, 480, 0.0);
    const double second = schedule(clock, 480, 0.0);
    const double third = schedule(clock, 480, first);  // still 20 ms ahead of now
    EXPECT_DOUBLE_EQ(second, first + 0.01);
    EXPECT_DOUBLE_EQ(third, first + 0.02);
    EXPECT_EQ(clock.gap_count(), 0u);
    EXPECT_EQ(clock.scheduled_frames(), 1440u);
}

TEST(HeardClock, HeardFramesFollowTheTimelineAndNeverPassWhatWasScheduled) {
    sound::HeardClock clock;
    clock.reset(rate);
    const double start = schedule(clock, 4800, 0.0);  // 0.1 s of audio
    const struct {
        double at;
        uint64_t heard;
    } cases[] = {
        {start - 0.5, 0},           // before the stream plays
        {start, 0},
        {start + 0.05, 2400},
        {start + 0.0999, 4795},
        {start + 5.0, 4800},        // the stream ran dry: its clock waits
        {start + 0.01, 4800},       // and never goes back
    };
    for (const auto& c : cases) EXPECT_EQ(clock.heard(c.at), c.heard) << "at " << c.at - start << " s";
}

TEST(HeardClock, LateBlockStartsANewStretchAndTheClockWaitsInTheGap) {
    sound::HeardClock clock;
    clock.reset(rate);
    const double start = schedule(clock, 480, 0.0);  // ends at start + 0.01
    const double now = start + 0.5;                  // the page was busy for half a second
    const double late = schedule(clock, 480, now);
    EXPECT_GE(late, now + start_lead);
    EXPECT_EQ(clock.gap_count(), 1u);
    EXPECT_EQ(clock.heard(now), 480u);                // in the gap: all of the first block, nothing more
    EXPECT_EQ(clock.heard(late + 0.005), 720u);       // the new stretch goes on from frame 480
    EXPECT_DOUBLE_EQ(clock.time_of(480), late);
    EXPECT_DOUBLE_EQ(clock.time_of(240), start + 0.005);
}

TEST(HeardClock, ManyStretchesKeepTheNewestOnes) {
    sound::HeardClock clock;
    clock.reset(rate);
    double now = 0;
    double last = 0;
    for (int i = 0; i < 40; ++i) {  // every block late: more stretches than the clock keeps
        last = schedule(clock, 480, now);
        now = last + 1.0;
    }
    EXPECT_EQ(clock.gap_count(), 39u);
    EXPECT_EQ(clock.heard(last + 0.005), 39u * 480 + 240);
    EXPECT_DOUBLE_EQ(clock.time_of(39 * 480), last);
}

}  // namespace
