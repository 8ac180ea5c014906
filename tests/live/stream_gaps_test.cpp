// Where the device's frames and the written stream's part: silence the
// device played for want of audio is no part of the stream, and the heard
// clock counts the stream's frames on either side of it.
#include <gtest/gtest.h>

#include "platform/sound/audio_output.h"

namespace {

using sound::StreamGaps;

// The device took 1000 frames in pieces of 100; the pieces from 300 and 400
// were 40 short (one gap of 40 + 100, joined), the piece from 700 was 100 short.
StreamGaps three_underruns() {
    StreamGaps gaps;
    for (uint64_t from = 0; from < 1000; from += 100) {
        const uint64_t written = from == 300 ? 60 : from == 400 ? 0 : from == 700 ? 0 : 100;
        gaps.took(from, 100, written);
    }
    return gaps;
}

TEST(StreamGaps, CountsTheStreamsFramesOnEitherSideOfEachGap) {
    const StreamGaps gaps = three_underruns();
    struct Case {
        double device, stream;
    };
    const Case cases[] = {
        {0, 0},     {360, 360},  // up to the first gap, one to one
        {400, 360}, {500, 360},  // inside the joined gap the stream stands
        {550, 410}, {700, 560},  // after it, 140 behind
        {750, 560}, {900, 660},  // after the second gap, 240 behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_DOUBLE_EQ(gaps.stream_position(c.device), c.stream);
    }
    // A stream frame plays after the gaps before it.
    EXPECT_DOUBLE_EQ(gaps.device_position(359), 359);
    EXPECT_DOUBLE_EQ(gaps.device_position(360), 500);
    EXPECT_DOUBLE_EQ(gaps.device_position(560), 800);
    EXPECT_DOUBLE_EQ(gaps.device_position(661), 901);
}

// Gaps the clock has passed are counted once for all: later positions come
// out the same, also when more gaps come than the table holds.
TEST(StreamGaps, KeepsTheCountOfGapsItLetsGo) {
    StreamGaps gaps = three_underruns();
    gaps.forget_before(820);
    EXPECT_DOUBLE_EQ(gaps.stream_position(900), 660);
    EXPECT_DOUBLE_EQ(gaps.device_position(660), 900);

    StreamGaps many;
    for (uint64_t i = 0; i < 40; ++i) many.took(i * 100, 100, 90);  // 40 gaps of 10
    EXPECT_DOUBLE_EQ(many.stream_position(4000), 3600);
    EXPECT_DOUBLE_EQ(many.device_position(3599), 3989);  // the last of the 40th piece
}

}  // namespace
