// Small modules for the sound tests, built in code, and a recorder that runs
// the offline clock and notes what the callbacks saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "forge/xm_writer.h"
#include "tests/support/xm_fixture.h"
#include "platform/sound/offline_audio.h"
#include "platform/sound/sound_library.h"
#include "tests/support/temp_files.h"

namespace sound_test {

// A placed synchronisation command.
struct Cue {
    int pattern, row, channel;
    uint8_t argument;
};

// Orders 0, 1, 2, ...: each pattern once. (Built in a loop: an initializer
// list here trips a false uninitialised-use warning of GCC 12.)
inline std::vector<uint8_t> each_pattern_once(int count) {
    std::vector<uint8_t> orders;
    for (int i = 0; i < count; ++i) orders.push_back(static_cast<uint8_t>(i));
    return orders;
}

struct SongShape {
    int channels = 4;
    int speed = 6;
    int bpm = 125;
    int rows = 16;             // rows of every pattern
    int patterns = 3;
    std::vector<uint8_t> orders = each_pattern_once(3);
    int restart_position = 0;
    std::vector<Cue> cues;
};

// A module of the given shape: a looping saw that plays a note every four
// rows in channel 0, so the audio is never silent, and the cues as 'W'.
inline std::vector<uint8_t> build_module(const SongShape& shape) {
    xm::Module module =
        program_test::tone_module("sound test", shape.channels, shape.speed, shape.bpm, program_test::Tone::saw);
    module.restart_position = shape.restart_position;
    module.orders = shape.orders;

    for (int p = 0; p < shape.patterns; ++p) {
        xm::Pattern pattern;
        pattern.rows = shape.rows;
        pattern.cells.resize(static_cast<std::size_t>(shape.rows * shape.channels));
        for (int row = 0; row < shape.rows; row += 4) {
            pattern.at(row, 0, shape.channels).note = static_cast<uint8_t>(49 + p + row / 4);
            pattern.at(row, 0, shape.channels).instrument = 1;
        }
        module.patterns.push_back(pattern);
    }
    for (const Cue& cue : shape.cues) {
        xm::Cell& cell = module.patterns[cue.pattern].at(cue.row, cue.channel, shape.channels);
        cell.effect = xm::sync_effect;
        cell.parameter = cue.argument;
    }
    return xm::write_module(module);
}

using program_test::TempFile;

// What the callbacks saw, per timer period (ticks count from 1).
struct SyncSeen {
    uint32_t tick;
    uint8_t argument;
    uint32_t position, row;
    bool operator==(const SyncSeen&) const = default;
};

struct Recording {
    uint32_t ticks = 0;
    std::vector<SyncSeen> syncs;
    std::vector<uint32_t> positions;  // heard position at each tick, index tick - 1
    std::vector<uint32_t> loop_counts;
    uint64_t audio_frames = 0;
    std::vector<int16_t> audio;       // interleaved stereo, when kept
    std::vector<char> order;          // 't' first callback, 's' sync, 'p' third callback, per period
};

inline Recording* recording = nullptr;
inline sound::Playback* recorded_playback = nullptr;

inline void record_tick() {
    recording->ticks += 1;
    recording->order.push_back('t');
}
inline void record_sync(uint32_t argument, uint32_t position, uint32_t row) {
    recording->syncs.push_back({recording->ticks, static_cast<uint8_t>(argument), position, row});
    recording->order.push_back('s');
}
inline void record_status() {
    sound::PlayStatus status;
    if (sound::get_play_status(recorded_playback, &status)) {
        recording->positions.push_back(status.position);
        recording->loop_counts.push_back(status.loop_count);
    }
    recording->order.push_back('p');
}

// Where the rows of a SongShape fall in time, for the expectations: every
// row lasts `speed` module ticks of 2.5 / bpm s, and after the last order the
// song goes on from the restart position.
struct SongModel {
    SongShape shape;
    int sample_rate;

    uint64_t samples_per_row() const {
        return static_cast<uint64_t>(sample_rate) * 5 / (2 * shape.bpm) * shape.speed;
    }
    // Order index of the g-th row played since the start.
    uint32_t order_of_row(uint64_t g) const {
        const uint64_t n = shape.orders.size();
        const uint64_t o = g / shape.rows;
        if (o < n) return static_cast<uint32_t>(o);
        const uint64_t looped = n - shape.restart_position;
        return static_cast<uint32_t>(shape.restart_position + (o - n) % looped);
    }
    // Times the song has gone past its last order when the g-th row plays.
    uint32_t loops_before_row(uint64_t g) const {
        const uint64_t n = shape.orders.size();
        const uint64_t o = g / shape.rows;
        return o < n ? 0 : static_cast<uint32_t>(1 + (o - n) / (n - shape.restart_position));
    }
    uint32_t row_in_pattern(uint64_t g) const { return static_cast<uint32_t>(g % shape.rows); }
    // Period of a 70 Hz timer (counted from 1) in which stream sample s is heard.
    uint32_t tick_of_sample(uint64_t s) const {
        return static_cast<uint32_t>(((s + 1) * 70 + sample_rate - 1) / sample_rate);
    }
};

struct OfflineRun {
    int sample_rate = 48000;
    int frames_per_second = 70;
    int frames = 70;
    bool keep_audio = false;
};

// Plays the module file on the offline clock for run.frames display frames.
inline Recording record_offline(const char* module_path, const OfflineRun& run) {
    Recording result;
    recording = &result;
    sound::OfflineSettings settings;
    settings.sample_rate = run.sample_rate;
    settings.frames_per_second = run.frames_per_second;
    settings.audio_sink = [&result, keep = run.keep_audio](const int16_t* samples, std::size_t frames) {
        result.audio_frames += frames;
        if (keep) result.audio.insert(result.audio.end(), samples, samples + frames * 2);
    };
    sound::set_offline_settings(settings);

    sound::startup();
    sound::detect_device();
    sound::initialise();
    sound::Module* module = sound::load_module(module_path);
    EXPECT_NE(module, nullptr);
    if (module != nullptr) {
        EXPECT_TRUE(sound::set_timer_callbacks(70000, record_tick, record_status));
        recorded_playback = sound::play_module(module, 1);
        EXPECT_NE(recorded_playback, nullptr);
        EXPECT_TRUE(sound::set_sync_callback(recorded_playback, record_sync));
        for (int frame = 0; frame < run.frames; ++frame) sound::wait_timer(0);
        sound::set_sync_callback(recorded_playback, nullptr);
        sound::stop_module(recorded_playback);
        sound::free_module(module);
        sound::remove_timer_callbacks();
    }
    sound::close();
    sound::set_offline_settings({});
    recording = nullptr;
    return result;
}

}  // namespace sound_test
