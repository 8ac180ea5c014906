// The drift of pictures against sound, read from a synthetic run whose drift
// is known: the offline show's sound (noise, which matches at one lag only),
// its recording on a clock of its own, and the window's pictures appearing
// ahead of their sound by a few milliseconds that grow by the given drift,
// with the beat between the show's 70 Hz ticks and a 60 Hz display as
// jitter, and the window's first picture shown long before any sound, as a
// live run has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/avcheck_analysis.h"

namespace {

using namespace avcheck;

constexpr double lead_seconds = 0.5;     // silence recorded before the show's sound
constexpr double recording_start = 100;  // monotonic time of the recording's first sample
constexpr double ahead_ms = 2;           // the pictures' lead at the start
constexpr double first_picture_early = 1.7;

struct SyntheticRun {
    Reference ref;
    Recording recording;
    GrabResult grabs;
};

// Monotonic time at which frame f's sound is heard.
double heard(long f) {
    return recording_start + lead_seconds + static_cast<double>((f - 1) * samples_per_tick) / sample_rate;
}

SyntheticRun synthetic_run(double seconds, double drift_ms_per_minute) {
    SyntheticRun run;
    Reference& ref = run.ref;
    const long frames = std::lround(seconds * 70);
    const long reference_frames = frames + 140;
    uint32_t noise = 12345;
    ref.sound.resize(static_cast<std::size_t>(reference_frames * samples_per_tick));
    for (int16_t& s : ref.sound) {
        noise = noise * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int>(noise >> 20) - 2048) * 2;
    }
    for (long f = 1; f <= reference_frames; ++f) {
        ref.hashes.push_back(0x9e3779b97f4a7c15ull * static_cast<uint64_t>(f));
        ref.positions.push_back(static_cast<uint32_t>((f - 1) / 700));
        ref.thumbs.emplace_back(thumb_width * thumb_height, 0);
        ref.frame_of_hash.emplace(ref.hashes.back(), static_cast<uint32_t>(f - 1));
    }

    const std::size_t lead = static_cast<std::size_t>(lead_seconds * sample_rate);
    const std::size_t heard_samples = static_cast<std::size_t>((seconds + 0.3) * sample_rate);
    run.recording.samples.assign(lead, 0);
    run.recording.samples.insert(run.recording.samples.end(), ref.sound.begin(),
                                 ref.sound.begin() + static_cast<long>(heard_samples));
    // Blocks of 10 ms, each stamp late by 0 to 3 ms.
    for (uint64_t i = 441, block = 0; i <= run.recording.samples.size(); i += 441, ++block)
        run.recording.stamps.emplace_back(
            i, recording_start + static_cast<double>(i) / sample_rate + static_cast<double>(block % 7) * 0.0005);

    const auto add_picture = [&](long f, double time) {
        run.grabs.changes.push_back({time + 0.002, time - 0.002, ref.hashes[f - 1], ref.thumbs[f - 1]});
    };
    add_picture(1, heard(1) - first_picture_early);
    for (long f = 2; f <= frames; ++f) {
        const double t = heard(f) - heard(1);
        const double jitter = 1.2 * std::sin(2 * M_PI * 10 * t) + 0.3 * std::sin(2 * M_PI * 0.37 * t);
        add_picture(f, heard(f) - (ahead_ms + jitter + drift_ms_per_minute / 60 * t) / 1000);
    }
    run.grabs.first_grab = heard(1) - first_picture_early - 0.1;
    run.grabs.last_grab = heard(frames) + 0.2;
    run.grabs.grabs = static_cast<uint64_t>((run.grabs.last_grab - run.grabs.first_grab) * 250);
    run.grabs.window_width = run.grabs.picture_width = 320;
    run.grabs.window_height = run.grabs.picture_height = 200;
    return run;
}

Summary measure(const SyntheticRun& run) {
    RunFacts facts;
    facts.whole_show = false;
    testing::internal::CaptureStdout();
    const Summary summary = report(run.ref, run.recording, run.grabs, facts);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("drift: "), std::string::npos) << printed;
    return summary;
}

TEST(DriftFit, ReadsAKnownDriftOrSaysItCannotTell) {
    struct Case {
        double seconds, drift;  // ms per minute, pictures moving ahead
        bool told;
        double widest;          // the uncertainty it may give, ms per minute
    } cases[] = {
        {8, 0, false, 0},      // under three blocks
        {15, 0, true, 12},     // a lone picture far off at the start once read -110 here
        {30, 0, true, 4},
        {30, -20, true, 4},
        {60, 5, true, 1.5},
        {60, -40, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.drift << " ms per minute");
        const Summary summary = measure(synthetic_run(c.seconds, c.drift));
        ASSERT_TRUE(summary.measured);
        EXPECT_NEAR(summary.offset_median, ahead_ms + c.drift / 60 * c.seconds / 2, 0.6);
        EXPECT_EQ(summary.drift.told, c.told);
        if (!c.told) continue;
        EXPECT_NEAR(summary.drift.ms_per_minute, c.drift, std::min(summary.drift.uncertainty, c.widest));
        EXPECT_GT(summary.drift.uncertainty, 0);
        EXPECT_LE(summary.drift.uncertainty, c.widest);
    }
}

// Pictures no offline frame's hash matches (the vga look's read-back) are
// matched by thumbnail; in a still stretch every thumbnail is alike, and
// each picture is still the frame nearest its time, not the first of the
// frames searched, two seconds early.
TEST(DriftFit, AlikeThumbnailsMatchTheFrameNearestTheirTime) {
    SyntheticRun run = synthetic_run(30, 0);
    for (PictureChange& change : run.grabs.changes) change.hash ^= 1;
    const Summary summary = measure(run);
    ASSERT_TRUE(summary.measured);
    EXPECT_NEAR(summary.offset_median, ahead_ms, 1.0);
}

// Every picture of a stretch a few milliseconds from its sound, yet one
// block stalled (a held window shows nothing new): the block is left out and
// the line still reads the pictures that came.
TEST(DriftFit, ABlockWithoutPicturesIsLeftOut) {
    std::vector<double> times, offsets;
    for (int i = 0; i < 60 * 40; ++i) {
        const double t = i / 40.0;
        if (t >= 20 && t < 26) continue;
        times.push_back(t);
        offsets.push_back(2 + 0.5 * t / 60 + ((i % 3) - 1) * 0.8);
    }
    const DriftFit fit = fit_drift(times, offsets);
    ASSERT_TRUE(fit.told);
    EXPECT_EQ(fit.blocks, 13);
    EXPECT_NEAR(fit.ms_per_minute, 0.5, fit.uncertainty);
    EXPECT_LT(fit.uncertainty, 0.5);
}

}  // namespace
