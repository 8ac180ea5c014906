// The heard clock's line: smooth through noisy points, on the device's pace,
// started anew where the points jump.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "platform/sound/audio_output.h"

namespace {

using sound::HeardLine;
using sound::SteadyTime;
using Seconds = std::chrono::duration<double>;

SteadyTime at_seconds(double seconds) {
    return SteadyTime{} + std::chrono::duration_cast<SteadyTime::duration>(Seconds(seconds));
}

double seconds_of(SteadyTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

constexpr double nominal_rate = 44100;
constexpr double block_seconds = 512 / nominal_rate;

struct NoisyDevice {
    double ppm;           // the device's pace against its nominal rate
    double late_seconds;  // the points come up to this late (scheduling)
    double gain;
};

class HeardLineFollows : public ::testing::TestWithParam<NoisyDevice> {};

// Points say "this position plays now", each up to late_seconds after the
// truth. After ten seconds the line runs parallel to the device's own line,
// behind it by about the mean lateness, with far less spread than the points.
TEST_P(HeardLineFollows, ThePaceThroughLatePoints) {
    const NoisyDevice device = GetParam();
    const double rate = nominal_rate * (1 + device.ppm * 1e-6);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lateness(0, device.late_seconds);
    HeardLine line(device.gain);
    line.restart(at_seconds(0), 0, nominal_rate);
    double largest_error = 0;
    for (int i = 1; i <= 2000; ++i) {
        const double position = i * 512.0;
        const double truth = position / rate;  // when that position truly plays
        line.follow(at_seconds(truth + lateness(random)), position, block_seconds, 6 * block_seconds);
        if (i > 1000) {
            // Where the device is half a block later, against the line.
            const double now = truth + block_seconds / 2;
            const double heard = line.position_at(at_seconds(now));
            const double expected = (now - device.late_seconds / 2) * rate;
            largest_error = std::max(largest_error, std::abs(heard - expected) / nominal_rate);
        }
    }
    EXPECT_LT(largest_error, device.late_seconds / 4 + 0.0005);
}

INSTANTIATE_TEST_SUITE_P(Devices, HeardLineFollows,
                         ::testing::Values(NoisyDevice{0, 0.012, 0.03}, NoisyDevice{+150, 0.012, 0.03},
                                           NoisyDevice{-150, 0.004, 0.1}));

TEST(HeardLine, StartsAnewWhereTwoPointsInARowJumpFurtherThanItsRestartDistance) {
    HeardLine line(0.03);
    line.restart(at_seconds(1), 1000, nominal_rate);
    const double jump = 0.030 * nominal_rate;
    line.follow(at_seconds(1.5), 1000 + 0.5 * nominal_rate + jump, 0.5, 0.025);
    line.follow(at_seconds(1.6), 1000 + 0.6 * nominal_rate + jump, 0.1, 0.025);
    EXPECT_DOUBLE_EQ(line.position_at(at_seconds(1.6)), 1000 + 0.6 * nominal_rate + jump);
    EXPECT_NEAR(seconds_of(line.time_at(1000 + 0.6 * nominal_rate + jump)), 1.6, 1e-9);
}

// A lone report far off (one that crossed a write on its way to the server)
// must not move the clock: restarting there and back again stalls the show.
TEST(HeardLine, LeavesOutALonePointFurtherThanItsRestartDistance) {
    struct Case {
        const char* name;
        double first_off, second_off;  // seconds off the line, at 1.5 s and 1.6 s
    };
    const Case cases[] = {
        {"ahead, then back on the line", +0.030, 0.0},
        {"behind, then back on the line", -0.040, 0.0},
        {"ahead, then as far behind: both left out", +0.030, -0.030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeardLine line(0.1);
        line.restart(at_seconds(1), 1000, nominal_rate);
        line.follow(at_seconds(1.5), 1000 + (0.5 + c.first_off) * nominal_rate, 0.5, 0.025);
        EXPECT_DOUBLE_EQ(line.position_at(at_seconds(1.5)), 1000 + 0.5 * nominal_rate);
        line.follow(at_seconds(1.6), 1000 + (0.6 + c.second_off) * nominal_rate, 0.1, 0.025);
        EXPECT_NEAR(line.position_at(at_seconds(1.6)), 1000 + 0.6 * nominal_rate, 1e-6);
    }
}

TEST(HeardLine, MovesOnlyPartWayToAPointWithinItsRestartDistance) {
    HeardLine line(0.1);
    line.restart(at_seconds(1), 1000, nominal_rate);
    const double off = 0.010 * nominal_rate;
    line.follow(at_seconds(1.5), 1000 + 0.5 * nominal_rate + off, 0.5, 0.025);
    EXPECT_NEAR(line.position_at(at_seconds(1.5)), 1000 + 0.5 * nominal_rate + 0.1 * off, 1e-6);
}

}  // namespace
