// The soundtrack's synthesizer: every instrument sample computed from
// oscillators, noise and envelopes, deterministic to the bit. Pitched loops
// hold a whole number of cycles of every partial, so they repeat seamlessly.
#pragma once

#include <cstdint>
#include <vector>

#include "forge/xm_writer.h"

namespace synth {

constexpr double sample_rate = 44100;  // frames per second of every rendered sample

// Deterministic white noise in -1..1 (a 32-bit linear congruential generator
// of its own, so the show's generator is never touched).
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next();

private:
    uint32_t state_;
};

// Two-pole state-variable filter (Chamberlin form); cutoff may change per frame.
struct StateVariableFilter {
    double low = 0, band = 0, high = 0;
    void run(double input, double cutoff_hz, double resonance);  // resonance 0 (sharp) .. 2 (flat)
};

// Soft saturation: frames scaled to peak 1, then shaped by tanh(drive * x).
// Lowers the crest factor (louder at the same peak) and warms the tone; a
// pointwise curve, so a seamless loop stays seamless.
void saturate(std::vector<double>& frames, double drive);

// Removes DC with a one-pole high-pass at about 10 Hz, so that any stretch
// of a one-shot that a note plays before the next one cuts it stays centred.
void block_dc(std::vector<double>& frames);

// Turns floating-point frames into 16-bit data peaking at `peak` of full scale;
// the mean is removed first so no sample carries a DC offset.
std::vector<int16_t> to_pcm(std::vector<double> frames, double peak = 0.95);

// Sets relative note and finetune so that the XM note `note` (C-4 = 49)
// sounds at `pitch_hz` when the sample's data holds a tone of `data_hz` at
// `sample_rate`. Unpitched samples use note 49 and data_hz = pitch_hz, so C-4
// plays them at their own rate.
void tune(xm::Sample& sample, double data_hz, int note = 58, double pitch_hz = 440.0);

// Frequency of an XM note in equal temperament, A-4 (58) = 440 Hz.
double note_hz(int note);

// The instruments. Each returns one instrument with one sample, its
// envelopes and its tuning set.
xm::Instrument make_kick();
xm::Instrument make_snare();
xm::Instrument make_clap();
xm::Instrument make_closed_hat();
xm::Instrument make_open_hat();
xm::Instrument make_crash();
xm::Instrument make_bass();
xm::Instrument make_pad();       // five detuned saws, a slow chorus beat inside the loop
xm::Instrument make_air_pad();   // soft sine partials with a slow shimmer, for the ambient parts
xm::Instrument make_lead();
xm::Instrument make_pluck();
xm::Instrument make_bell();
xm::Instrument make_riser();     // looped band of noise; slid up or down by the score

}  // namespace synth
