// The reckoning of zandrik-avcheck --seeks, on a synthetic run whose seek is
// known: the offline show's sound (smoothed noise: it matches at one lag
// only, and its own sample steps are small, as music's are), its recording,
// and the window's pictures at 70 a second. At the key (Right, on frame
// 350) the window shows frame 700 a moment later, holds it until the sound
// jumps there, then plays on. Each case spoils one thing the way a viewer
// could: a wrong frame, a stray picture between, pictures ahead of their
// sound, a hard cut or a gap in the sound at the jump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/avcheck_seeks.h"

namespace {

using namespace avcheck;

constexpr double start = 100;        // monotonic time the show's frame 0 and sample 0 are on
constexpr int64_t frames = 1400;     // of the synthetic show
constexpr int64_t key_frame = 350;   // on screen at the key
constexpr double key_time = start + key_frame / 70.0 + 0.005;
constexpr int64_t target = key_frame + long_step;

enum class Jump { faded, cut, gap };

struct Case {
    const char* name;
    int64_t landing_frame;   // the first frame the window shows after the key
    bool stray;              // a picture of a far frame shown between the key and the landing
    double ahead_ms;         // pictures after the landing ahead of their sound
    Jump jump;
    // What the reckoning should find:
    bool lands;
    int64_t skipped_to;  // no landing, the show went on from the target unseen: the first frame shown; -1: none
    int off;  // pictures of the second after the key that are no offline frame near their tick; -1: all after the key
    bool click;
    bool silence;
};

struct SyntheticSeek {
    Reference ref;
    ShowLayout layout;
    Recording recording;
    GrabResult grabs;
    std::vector<KeyEvent> keys;
};

constexpr double latency = 0.02;     // key to the landing picture
constexpr double sound_after = 0.09; // key to the sound's jump
constexpr int fade = sample_rate / 250;  // 4 ms

SyntheticSeek synthetic_seek(const Case& c) {
    SyntheticSeek s;
    Reference& ref = s.ref;
    ref.sound.resize(static_cast<std::size_t>((frames + 140) * samples_per_tick));
    uint32_t noise = 2024;
    double level = 0;
    for (int16_t& sample : ref.sound) {
        noise = noise * 1664525u + 1013904223u;
        level += 0.05 * ((static_cast<double>(noise >> 16) - 32768) / 4 - level);
        sample = static_cast<int16_t>(std::lround(level));
    }
    for (int64_t f = 0; f < frames; ++f) {
        ref.hashes.push_back(0x9e3779b97f4a7c15ull * static_cast<uint64_t>(f + 1));
        ref.frame_of_hash.emplace(ref.hashes.back(), static_cast<uint32_t>(f));
    }
    s.layout.frames = frames;
    s.layout.part_starts = {0, 1000};

    // The sound: the show's from its start until the jump, then from the
    // landing frame's period on. A hard cut is put where the two sounds
    // stand far apart, as an unlucky one would.
    long jump = std::lround((key_time + sound_after - start) * sample_rate);
    const long new_start = c.landing_frame * samples_per_tick;
    const long gap = c.jump == Jump::gap ? sample_rate / 100 : 0;  // 10 ms
    if (c.jump == Jump::cut)
        while (std::abs(ref.sound[new_start] - ref.sound[jump - 1]) < 1500) ++jump;
    const long end = jump + 2 * sample_rate;
    s.recording.samples.resize(static_cast<std::size_t>(end));
    for (long i = 0; i < end; ++i) {
        double old_part = i < jump ? ref.sound[i] : 0;
        double new_part = i >= jump ? ref.sound[new_start + i - jump] : 0;
        if (c.jump != Jump::cut) {
            if (i >= jump - fade && i < jump) old_part *= static_cast<double>(jump - i) / fade;
            new_part = i >= jump + gap ? ref.sound[new_start + i - jump - gap] : 0;
            if (i >= jump + gap && i < jump + gap + fade) new_part *= static_cast<double>(i - jump - gap) / fade;
        }
        s.recording.samples[i] = static_cast<int16_t>(std::lround(old_part + new_part));
    }
    for (long i = 220; i <= end; i += 220) s.recording.stamps.emplace_back(i, start + static_cast<double>(i) / sample_rate);

    const auto show = [&](int64_t f, double time) {
        s.grabs.changes.push_back({time + 0.002, time - 0.002, ref.hashes[f], {}});
    };
    for (int64_t f = 0; f <= key_frame; ++f) show(f, start + f / 70.0);
    if (c.stray) show(1200, key_time + latency / 2);
    show(c.landing_frame, key_time + latency);
    // After the landing the pictures follow the new sound.
    const double jump_time = start + static_cast<double>(jump + gap) / sample_rate;
    for (int64_t f = c.landing_frame + 1; f < c.landing_frame + 120; ++f)
        show(f, jump_time + (f - c.landing_frame) / 70.0 - c.ahead_ms / 1000);
    s.grabs.first_grab = start - 0.1;
    s.grabs.last_grab = start + static_cast<double>(end) / sample_rate;
    s.keys.push_back({key_time, Seek{SeekKind::forward, 0}});
    return s;
}

TEST(SeekReckoning, FindsTheLandingAndWhatSpoilsASeek) {
    const Case cases[] = {
        {"a clean seek", target, false, 0, Jump::faded, true, -1, 0, false, false},
        {"a tick past the target: the viewer's tick at the key", target + 1, false, 0, Jump::faded, true, -1, 0, false,
         false},
        {"three ticks past: the target never shown", target + 3, false, 0, Jump::faded, false, target + 3, 0, false,
         false},
        {"a wrong frame", target + 100, false, 0, Jump::faded, false, -1, -1, false, false},
        {"a stray picture before the landing", target, true, 0, Jump::faded, true, -1, 1, false, false},
        {"pictures 20 ms ahead of their sound", target, false, 20, Jump::faded, true, -1, 0, false, false},
        {"a hard cut in the sound", target, false, 0, Jump::cut, true, -1, 0, true, false},
        {"10 ms of silence at the jump", target, false, 0, Jump::gap, true, -1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticSeek s = synthetic_seek(c);
        testing::internal::CaptureStdout();
        const SeekSummary summary = report_seeks(s.ref, s.layout, s.recording, s.grabs, s.keys);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(summary.seeks.size(), 1u) << printed;
        const SeekOutcome& o = summary.seeks.front();
        EXPECT_EQ(o.from, key_frame) << printed;
        EXPECT_EQ(o.target, target) << printed;
        EXPECT_EQ(!std::isnan(o.latency_ms), c.lands) << printed;
        EXPECT_EQ(o.skipped_to, c.skipped_to) << printed;
        EXPECT_EQ(o.off, c.off < 0 ? o.pictures : c.off) << printed;
        EXPECT_GT(o.pictures, 60) << printed;
        EXPECT_EQ(summary.all_exact, c.lands && c.off == 0) << printed;
        if (!c.lands) continue;
        EXPECT_EQ(o.landed, c.landing_frame);
        EXPECT_NEAR(o.latency_ms, latency * 1000, 0.5) << printed;
        EXPECT_NEAR(o.av_ms, c.ahead_ms, 1.0) << printed;
        EXPECT_NEAR(o.sound_jump_ms, sound_after * 1000, c.jump == Jump::gap ? 12 : 2) << printed;
        EXPECT_EQ(summary.clicks, c.click ? 1 : 0) << "step " << o.step_ratio << "\n" << printed;
        EXPECT_EQ(o.silence_ms > 5, c.silence) << o.silence_ms << " ms\n" << printed;
    }
}

}  // namespace
