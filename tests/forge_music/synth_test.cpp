// The synthesizer: loops without clicks, samples without clipping or DC
// offset, and notes tuned to equal temperament.
#include <gtest/gtest.h>

#include <cmath>

#include "forge/synth.h"

namespace {

// The second difference x[n] - 2x[n-1] + x[n-2] across the loop seam,
// against the largest one inside the loop: above 1, the seam has a kink or
// a jump no cycle of the sound itself has, and it clicks.
double seam_roughness(const xm::Sample& sample) {
    const auto& x = sample.data;
    const long start = sample.loop_start, end = sample.loop_start + sample.loop_length;
    auto at = [&](long i) { return static_cast<double>(x[i < end ? i : i - sample.loop_length]); };
    double largest = 1;
    for (long i = start + 2; i < end; ++i) largest = std::max(largest, std::abs(at(i) - 2 * at(i - 1) + at(i - 2)));
    const double across[2] = {at(start) - 2 * at(end - 1) + at(end - 2), at(start + 1) - 2 * at(start) + at(end - 1)};
    return std::max(std::abs(across[0]), std::abs(across[1])) / largest;
}

TEST(Synth, EveryInstrumentIsCleanAndLoopsSeamlessly) {
    const struct {
        const char* name;
        xm::Instrument (*make)();
        bool looped;
    } instruments[] = {
        {"kick", synth::make_kick, false},   {"snare", synth::make_snare, false},
        {"clap", synth::make_clap, false},   {"closed hat", synth::make_closed_hat, false},
        {"open hat", synth::make_open_hat, false}, {"crash", synth::make_crash, false},
        {"bass", synth::make_bass, true},    {"pad", synth::make_pad, true},
        {"air pad", synth::make_air_pad, true}, {"lead", synth::make_lead, true},
        {"pluck", synth::make_pluck, false}, {"bell", synth::make_bell, false},
        {"riser", synth::make_riser, true},
    };
    for (const auto& entry : instruments) {
        SCOPED_TRACE(entry.name);
        const xm::Instrument instrument = entry.make();
        ASSERT_EQ(instrument.samples.size(), 1u);
        const xm::Sample& sample = instrument.samples[0];
        ASSERT_FALSE(sample.data.empty());
        double sum = 0;
        int peak = 0;
        for (int16_t value : sample.data) {
            sum += value;
            peak = std::max(peak, std::abs(static_cast<int>(value)));
        }
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_GT(peak, 16000) << "too quiet to use the 16 bits";
        EXPECT_LT(std::abs(sum / static_cast<double>(sample.data.size())), 0.002 * 32768) << "DC offset";
        EXPECT_EQ(sample.loop != xm::LoopType::none, entry.looped);
        if (entry.looped) {
            ASSERT_LE(sample.loop_start + sample.loop_length, sample.data.size());
            EXPECT_LE(seam_roughness(sample), 1.0) << "click at the loop seam";
        }
    }
}

TEST(Synth, NotesSoundInEqualTemperament) {
    const struct {
        double data_hz;
        int note;
        double pitch_hz;
    } cases[] = {
        {440.0, 58, 440.0},                     // data already at A-4
        {synth::sample_rate / 800, 22, 55.0},   // the bass cycle on A-1
        {synth::sample_rate / 200.5, 46, 220.0},  // the pluck's string on A-3
        {261.6256, 49, 261.6256},               // unpitched: C-4 plays the data as it is
        {1000.0, 70, 880.0},
    };
    for (const auto& c : cases) {
        xm::Sample sample;
        synth::tune(sample, c.data_hz, c.note, c.pitch_hz);
        const double rate =
            8363.0 * std::pow(2.0, (c.note - 49 + sample.relative_note + sample.finetune / 128.0) / 12.0);
        const double heard = c.data_hz * rate / synth::sample_rate;
        EXPECT_NEAR(1200 * std::log2(heard / c.pitch_hz), 0.0, 0.5) << c.data_hz << " Hz on note " << c.note;
    }
    EXPECT_NEAR(synth::note_hz(58), 440.0, 1e-9);
    EXPECT_NEAR(synth::note_hz(46), 220.0, 1e-9);
}

}  // namespace
