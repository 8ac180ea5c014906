// The pace of an SDL device's pieces, which sets the rate of its heard
// clock: it must find a device's true rate through the calls' jitter and
// stalls, keep the nominal rate until it can tell, and never believe a wild fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/sound/device_pace.h"

namespace {

struct Device {
    double rate;              // frames a second it really plays
    int piece = 480;          // frames a call
    double jitter = 0.005;    // calls come up to this late
    double stall_every = 0;   // seconds between calls held up 50 ms; 0 for none
    int start_burst = 0;      // pieces handed at once when it starts
};

// Feeds `seconds` of a device's calls to `pace`; returns the rate it gives.
double feed(sound::DevicePace& pace, const Device& device, double seconds, uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> late(0, device.jitter);
    double handed = 0;
    for (int i = 0; i < device.start_burst; ++i, handed += device.piece) pace.add(1000.0 + i * 1e-4, handed);
    double next_stall = device.stall_every;
    for (double due = 0; due < seconds; due += device.piece / device.rate) {
        double at = due + late(random);
        if (device.stall_every > 0 && due >= next_stall) {
            at += 0.05;
            next_stall += device.stall_every;
        }
        pace.add(1000.0 + at, handed + device.start_burst * device.piece);
        handed += device.piece;
    }
    return pace.rate();
}

TEST(DevicePace, FindsTheDevicesTrueRateThroughJitterAndStalls) {
    const struct {
        const char* what;
        Device device;
    } cases[] = {
        {"174 ppm slow (Wine over PulseAudio)", {48000 * (1 - 174e-6)}},
        {"300 ppm fast, large pieces", {48000 * (1 + 300e-6), 2048}},
        {"on its rate, held up twice a second", {48000, 480, 0.005, 0.5}},
        {"slow, a buffer filled at the start", {48000 * (1 - 100e-6), 480, 0.005, 0, 6}},
    };
    for (const auto& c : cases) {
        sound::DevicePace pace;
        pace.start(48000);
        const double rate = feed(pace, c.device, 40);
        EXPECT_NEAR(rate / c.device.rate - 1, 0, 20e-6) << c.what;
    }
}

TEST(DevicePace, KeepsTheNominalRateUntilItCanTellAndAgainstAWildFit) {
    sound::DevicePace early;
    early.start(44100);
    EXPECT_EQ(feed(early, {44100 * (1 - 500e-6)}, sound::DevicePace::shortest_fit_seconds - 1), 44100);

    // A device that takes twice as fast as it should is no clock to follow.
    sound::DevicePace wild;
    wild.start(44100);
    EXPECT_EQ(feed(wild, {88200}, 20), 44100);
}

TEST(DevicePace, FollowsARateThatChanges) {
    sound::DevicePace pace;
    pace.start(48000);
    feed(pace, {48000 * (1 + 200e-6)}, 60);
    // The same pace object, a device now slow: within two stretches the fit is the new rate.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> late(0, 0.005);
    const double slow = 48000 * (1 - 200e-6);
    double handed = 60 * 48000 * (1 + 200e-6);
    for (double due = 60; due < 60 + 2 * sound::DevicePace::stretch_seconds; due += 480 / slow, handed += 480)
        pace.add(1000.0 + due + late(random), handed);
    EXPECT_NEAR(pace.rate() / slow - 1, 0, 30e-6);
}

}  // namespace
