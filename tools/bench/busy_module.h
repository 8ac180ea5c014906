// A busy module for the sound benchmarks, built in code: `channels`
// channels that each play a note every other row, long enough to last
// `seconds` at 125 BPM and speed 6 (one row = 0.12 s), written to a
// temporary file.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "forge/xm_writer.h"

namespace sound_bench {

inline std::vector<uint8_t> busy_module(int channels, double seconds) {
    constexpr int rows = 64;
    constexpr double row_seconds = 0.12;
    constexpr int distinct_patterns = 4;

    xm::Module module;
    module.name = "sound bench";
    module.channels = channels;
    module.default_speed = 6;
    module.default_bpm = 125;

    // One cycle of a wave with a few harmonics, looped.
    xm::Sample wave;
    wave.name = "organ";
    for (int i = 0; i < 256; ++i) {
        const double phase = 2 * M_PI * i / 256;
        wave.data.push_back(static_cast<int16_t>(
            9000 * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase))));
    }
    wave.loop = xm::LoopType::forward;
    wave.loop_length = 256;
    wave.volume = 40;
    xm::Instrument instrument;
    instrument.name = "organ";
    instrument.samples.push_back(wave);
    instrument.volume_envelope.points = {{0, 64}, {8, 40}, {40, 24}, {80, 0}};
    module.instruments.push_back(instrument);

    static const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int p = 0; p < distinct_patterns; ++p) {
        xm::Pattern pattern;
        pattern.rows = rows;
        pattern.cells.resize(static_cast<std::size_t>(rows * channels));
        for (int row = 0; row < rows; ++row)
            for (int channel = 0; channel < channels; ++channel) {
                if ((row + channel) % 2 != 0) continue;
                xm::Cell& cell = pattern.at(row, channel, channels);
                cell.note = static_cast<uint8_t>(25 + 12 * (channel % 4) + scale[(row / 2 + channel + p) % 8]);
                cell.instrument = 1;
            }
        pattern.at(0, 0, channels).effect = xm::sync_effect;
        pattern.at(0, 0, channels).parameter = static_cast<uint8_t>(p);
        module.patterns.push_back(pattern);
    }
    const int orders = static_cast<int>(std::ceil(seconds / (rows * row_seconds)));
    for (int i = 0; i < orders; ++i) module.orders.push_back(static_cast<uint8_t>(i % distinct_patterns));
    return xm::write_module(module);
}

// The module in a temporary file, removed with the object.
class ModuleFile {
public:
    ModuleFile(const std::vector<uint8_t>& bytes, const char* name) {
        path_ = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
        if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~ModuleFile() { std::filesystem::remove(path_); }
    const char* path() const { return path_.c_str(); }

private:
    std::filesystem::path path_;
};

}  // namespace sound_bench
