// Building blocks of the synthesizer: noise, a filter, tuning and the
// conversion of rendered frames to 16-bit sample data.
#include "forge/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/portable_math.h"

namespace synth {

double Noise::next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int32_t>(state_) / 2147483648.0;
}

void StateVariableFilter::run(double input, double cutoff_hz, double resonance) {
    // The Chamberlin form stays stable while f < 1; clamp the cutoff well below that.
    const double f = 2 * portable::sin(std::numbers::pi * std::min(cutoff_hz, sample_rate / 7) / sample_rate);
    low += f * band;
    high = input - low - resonance * band;
    band += f * high;
}

void saturate(std::vector<double>& frames, double drive) {
    double largest = 0;
    for (double frame : frames) largest = std::max(largest, std::abs(frame));
    if (largest == 0) return;
    for (double& frame : frames) frame = portable::tanh(drive * frame / largest);
}

void block_dc(std::vector<double>& frames) {
    const double pole = 1 - 2 * std::numbers::pi * 10 / sample_rate;
    double previous_input = 0, output = 0;
    for (double& frame : frames) {
        output = frame - previous_input + pole * output;
        previous_input = frame;
        frame = output;
    }
}

std::vector<int16_t> to_pcm(std::vector<double> frames, double peak) {
    double mean = 0;
    for (double frame : frames) mean += frame;
    mean = frames.empty() ? 0 : mean / static_cast<double>(frames.size());
    double largest = 0;
    for (double& frame : frames) {
        frame -= mean;
        largest = std::max(largest, std::abs(frame));
    }
    const double scale = largest > 0 ? peak * 32767 / largest : 0;
    std::vector<int16_t> data(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        data[i] = static_cast<int16_t>(std::lround(std::clamp(frames[i] * scale, -32767.0, 32767.0)));
    return data;
}

double note_hz(int note) { return 440.0 * portable::pow(2.0, (note - 58) / 12.0); }

void tune(xm::Sample& sample, double data_hz, int note, double pitch_hz) {
    // Linear frequency table: note n with relative note r and finetune f plays
    // the data at 8363 * 2^((n - 49 + r + f / 128) / 12) frames per second.
    const double semitones = 12 * portable::log2(pitch_hz * sample_rate / (8363.0 * data_hz)) - (note - 49);
    const long whole = std::lround(semitones);
    sample.relative_note = static_cast<int8_t>(whole);
    sample.finetune = static_cast<int8_t>(std::lround((semitones - static_cast<double>(whole)) * 128));
}

}  // namespace synth
