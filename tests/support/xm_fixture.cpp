// The looping tone of the test modules.
#include "tests/support/xm_fixture.h"

#include <cmath>
#include <cstdint>

namespace program_test {
namespace {

// Builds a module in memory around a single short wave, computed here and looped without end. The
// module gets its name, channel count and tempo from the caller, who adds the patterns and orders.
constexpr int cycle_samples = 64;

xm::Sample tone_cycle(Tone tone) {
    xm::Sample sample;
    sample.name = tone == Tone::sine ? "sine" : "saw";
    // The sine swings between about -12000 and 12000, the saw climbs from -32000 to 63 * 1000 -
    // 32000 = 31000; both fit 16 bits. Sine step 64 would equal step 0, so its loop joins
    // smoothly.
    for (int i = 0; i < cycle_samples; ++i)
        sample.data.push_back(tone == Tone::sine
                                  ? static_cast<int16_t>(12000 * std::sin(i * 2 * 3.14159265358979 / cycle_samples))
                                  : static_cast<int16_t>(i * 1000 - 32000));
    sample.loop = xm::LoopType::forward;
    sample.loop_start = 0;
    sample.loop_length = cycle_samples;
    return sample;
}

}  // namespace

xm::Module tone_module(const std::string& name, int channels, int speed, int bpm, Tone tone) {
    xm::Module module;
    module.name = name;
    module.channels = channels;
    module.default_speed = speed;
    module.default_bpm = bpm;
    xm::Instrument instrument;
    instrument.name = tone == Tone::sine ? "tone" : "saw";
    instrument.samples.push_back(tone_cycle(tone));
    module.instruments.push_back(instrument);
    return module;
}

}  // namespace program_test
