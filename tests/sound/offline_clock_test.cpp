// The offline clock: timer periods at sample-exact times, every
// synchronisation command delivered once, in order, in the period in which
// its row is heard, and the song position falling back to the restart
// position after the last order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "platform/sound/offline_audio.h"
#include "platform/sound/sound_library.h"
#include "shell/globals.h"
#include "shell/sync.h"
#include "shell/timing.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

// The syncs a song of `shape` brings in the first `heard` samples, by the model.
std::vector<SyncSeen> expected_syncs(const SongModel& model, uint64_t heard) {
    std::vector<Cue> cues = model.shape.cues;
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.channel < b.channel; });
    std::vector<SyncSeen> syncs;
    for (uint64_t g = 0; g * model.samples_per_row() < heard; ++g) {
        const uint32_t order = model.order_of_row(g);
        const uint32_t row = model.row_in_pattern(g);
        for (const Cue& cue : cues)
            if (cue.pattern == model.shape.orders[order] && cue.row == static_cast<int>(row))
                syncs.push_back({model.tick_of_sample(g * model.samples_per_row()), cue.argument, order, row});
    }
    return syncs;
}

struct SyncCase {
    const char* name;
    SongShape shape;
    int frames;
};

std::vector<SyncCase> sync_cases() {
    SongShape plain;  // rows of 0.12 s, orders 0 1 2 then back to 1
    plain.patterns = 4;
    plain.restart_position = 1;
    plain.cues = {
        {0, 0, 0, 0x01},                    // the very first row
        {0, 5, 2, 0x10},                    // starts exactly where period 42 ends: heard in period 43
        {1, 3, 1, 0xB0}, {1, 3, 3, 0xB1},   // two in one row
        {2, 15, 0, 0x00},                   // argument 0 on the last row, before the wrap
        {3, 0, 0, 0xEE},                    // in a pattern the order list never plays
    };
    SongShape fast;  // speed 1 at 250 BPM: a row every 10 ms, so two rows can begin in one period
    fast.speed = 1;
    fast.bpm = 250;
    fast.cues = {{0, 0, 0, 0xC1}, {0, 1, 0, 0xC2}, {0, 2, 1, 0xC3}, {0, 3, 0, 0xC4}, {2, 15, 3, 0xC5}};
    return {{"rows of 0.12 s over three loops", plain, 840}, {"two rows in one period", fast, 140}};
}

TEST(OfflineClock, DeliversEverySyncOnceInOrderInThePeriodItIsHeard) {
    for (const SyncCase& c : sync_cases()) {
        SCOPED_TRACE(c.name);
        TempFile file(build_module(c.shape));
        const Recording seen = record_offline(file.path(), {.frames = c.frames});
        const SongModel model{c.shape, 48000};
        const auto expected = expected_syncs(model, seen.audio_frames);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(seen.ticks, static_cast<uint32_t>(c.frames));
        EXPECT_EQ(seen.syncs, expected);
    }
}

TEST(OfflineClock, TwoSyncsInOnePeriodReachThePartAsOneEventWithTheSecondValue) {
    SongShape shape;
    shape.speed = 1;
    shape.bpm = 250;
    shape.cues = {{0, 0, 0, 0x21}, {0, 1, 0, 0x22}, {0, 3, 0, 0x23}};  // rows 0 and 1 share period 1
    TempFile file(build_module(shape));
    sound::set_offline_settings({});
    ASSERT_TRUE(sound_init(0));
    ASSERT_TRUE(music_load(file.path()));
    ASSERT_TRUE(music_play(70000));

    struct Event {
        uint32_t tick;
        uint8_t value;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    drop_sync();
    frame_ticks = 0;
    for (int frame = 0; frame < 10; ++frame) {
        wait_frame();
        if (const Sync sync = take_sync(); sync.arrived) {
            events.push_back({frame_ticks, sync.value});
        }
    }
    EXPECT_TRUE(music_stop());
    EXPECT_TRUE(sound_close());
    // Row 3 starts at sample 1440, in period 3.
    EXPECT_EQ(events, (std::vector<Event>{{1, 0x22}, {3, 0x23}}));
}

TEST(OfflineClock, PositionFallsBackToTheRestartPositionAfterTheLastOrder) {
    struct Case {
        const char* name;
        int restart_written;
        int restart_heard;
    };
    const Case cases[] = {
        {"from the start", 0, 0},
        {"from the second order", 1, 1},
        {"from the last order", 2, 2},
        {"restart past the end plays from the start", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongShape shape;  // three orders of 1.92 s
        std::vector<uint8_t> bytes = build_module(shape);
        bytes[66] = static_cast<uint8_t>(c.restart_written);
        TempFile file(bytes);
        const int frames = 70 * 16;
        const Recording seen = record_offline(file.path(), {.frames = frames});

        shape.restart_position = c.restart_heard;
        const SongModel model{shape, 48000};
        ASSERT_EQ(seen.positions.size(), static_cast<std::size_t>(frames));
        for (int tick = 1; tick <= frames; ++tick) {
            // The position heard at a period's end is that of its last sample.
            const uint64_t last_sample = static_cast<uint64_t>(tick) * 48000 / 70 - 1;
            const uint64_t row = last_sample / model.samples_per_row();
            ASSERT_EQ(seen.positions[tick - 1], model.order_of_row(row)) << "tick " << tick;
            ASSERT_EQ(seen.loop_counts[tick - 1], model.loops_before_row(row)) << "tick " << tick;
        }
        // The first period after the last order is heard at the restart position.
        const int first_after_end = model.tick_of_sample(3 * 16 * model.samples_per_row());
        EXPECT_EQ(seen.positions[first_after_end - 1], static_cast<uint32_t>(c.restart_heard));
        EXPECT_EQ(seen.positions[first_after_end - 2], 2u);
        EXPECT_GE(seen.loop_counts.back(), 2u);
    }
}

TEST(OfflineClock, RendersExactlyTheSamplesOfEachFrameAndThePeriodsInsideThem) {
    struct Case {
        int sample_rate, frames_per_second, frames;
    };
    const Case cases[] = {{48000, 70, 200}, {48000, 60, 200}, {48000, 25, 50}, {44100, 35, 100},
                          {22050, 1, 3},    {48000, 200, 10}};
    TempFile file(build_module(SongShape{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample_rate << " Hz, " << c.frames_per_second << " fps");
        const Recording seen = record_offline(
            file.path(), {.sample_rate = c.sample_rate, .frames_per_second = c.frames_per_second, .frames = c.frames});
        const int fps = std::clamp(c.frames_per_second, 1, 70);
        const uint64_t heard = static_cast<uint64_t>(c.frames) * c.sample_rate / fps;
        uint32_t periods = 0;
        while (static_cast<uint64_t>(periods + 1) * c.sample_rate / 70 <= heard) ++periods;
        EXPECT_EQ(seen.audio_frames, heard);
        EXPECT_EQ(seen.ticks, periods);
    }
}

TEST(OfflineClock, RunsEachPeriodsCallbacksInSlotOrder) {
    SongShape shape;
    shape.cues = {{0, 0, 0, 1}, {0, 0, 1, 2}, {0, 9, 3, 3}, {1, 4, 2, 4}};
    TempFile file(build_module(shape));
    const Recording seen = record_offline(file.path(), {.frames = 300});
    const std::string order(seen.order.begin(), seen.order.end());
    EXPECT_TRUE(std::regex_match(order, std::regex("(ts*p){300}"))) << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), 's'), 4);
}

TEST(OfflineClock, RendersTheSameMusicOnEveryRun) {
    TempFile file(build_module(SongShape{}));
    const Recording first = record_offline(file.path(), {.frames = 140, .keep_audio = true});
    const Recording second = record_offline(file.path(), {.frames = 140, .keep_audio = true});
    ASSERT_EQ(first.audio.size(), 2u * 96000);
    EXPECT_TRUE(first.audio == second.audio);
    double energy = 0;
    for (int16_t s : first.audio) energy += static_cast<double>(s) * s;
    EXPECT_GT(std::sqrt(energy / first.audio.size()), 500.0) << "the music is (nearly) silent";
}

}  // namespace
