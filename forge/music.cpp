// ZANDRIK.XM: the soundtrack with its cue channel. First version: a kick on
// every cue and a bass line, enough for the show to run end to end.
#include <cmath>

#include "forge/cue_sheet.h"
#include "forge/forge.h"
#include "forge/xm_writer.h"

namespace {

constexpr int channels = 4;
constexpr int song_length = 40;
constexpr double rate = 44100;

// Relative note and finetune so that note C-4 plays the sample at `rate`.
void tune_to_rate(xm::Sample& sample) {
    const double semitones = 12 * std::log2(rate / 8363.0);
    sample.relative_note = static_cast<int8_t>(std::lround(semitones));
    sample.finetune = static_cast<int8_t>(std::lround((semitones - sample.relative_note) * 128));
}

xm::Instrument make_kick() {
    xm::Sample sample;
    sample.name = "kick";
    double phase = 0;
    for (int i = 0; i < 16000; ++i) {
        const double t = i / rate;
        phase += 2 * M_PI * (45 + 110 * std::exp(-t * 30)) / rate;
        sample.data.push_back(static_cast<int16_t>(std::lround(24000 * std::sin(phase) * std::exp(-t * 7))));
    }
    tune_to_rate(sample);
    xm::Instrument instrument;
    instrument.name = "kick";
    instrument.samples.push_back(sample);
    return instrument;
}

xm::Instrument make_bass() {
    // 100 cycles of a soft saw in a looped 44100-frame buffer: 100 Hz at C-4... tuned below.
    xm::Sample sample;
    sample.name = "bass";
    constexpr int period = 441;  // 100 Hz at 44100
    for (int i = 0; i < period * 8; ++i) {
        double value = 0;
        for (int h = 1; h <= 12; ++h) value += std::sin(2 * M_PI * h * i / period) / h;
        sample.data.push_back(static_cast<int16_t>(std::lround(value * 9000)));
    }
    sample.loop = xm::LoopType::forward;
    sample.loop_start = 0;
    sample.loop_length = period * 8;
    // C-4 should sound 261.63 Hz; the sample at its rate sounds 100 Hz.
    const double semitones = 12 * std::log2(rate / 8363.0) + 12 * std::log2(261.6256 / 100.0);
    sample.relative_note = static_cast<int8_t>(std::lround(semitones));
    sample.finetune = static_cast<int8_t>(std::lround((semitones - sample.relative_note) * 128));
    xm::Instrument instrument;
    instrument.name = "bass";
    instrument.samples.push_back(sample);
    instrument.volume_envelope.points = {{0, 64}, {10, 40}, {60, 0}};
    instrument.fadeout = 2048;
    return instrument;
}

xm::Cell kick_hit() {
    xm::Cell cell;
    cell.note = 49;
    cell.instrument = 1;
    return cell;
}

}  // namespace

std::vector<uint8_t> forge_module() {
    xm::Module module;
    module.name = "zandrik";
    module.channels = channels;
    module.instruments = {make_kick(), make_bass()};
    // A minor: A, F, C, G as the bass roots (note numbers, C-4 = 49).
    const uint8_t roots[4] = {34, 30, 37, 32};
    for (int position = 0; position < song_length; ++position) {
        xm::Pattern pattern;
        pattern.cells.resize(pattern.rows * channels);
        for (int bar = 0; bar < 4; ++bar) {
            xm::Cell& bass = pattern.at(bar * 16, 2, channels);
            bass.note = roots[bar];
            bass.instrument = 2;
        }
        if (position >= 8) {
            for (int row = 0; row < 64; row += 16) pattern.at(row, 1, channels) = kick_hit();
        }
        module.patterns.push_back(pattern);
        module.orders.push_back(static_cast<uint8_t>(position));
    }
    for (const music::Cue& cue : music::cue_sheet()) {
        xm::Pattern& pattern = module.patterns[cue.position];
        xm::Cell& cell = pattern.at(cue.row, 0, channels);
        cell.effect = xm::sync_effect;
        cell.parameter = cue.value;
        pattern.at(cue.row, 1, channels) = kick_hit();
    }
    return xm::write_module(module);
}
