#include "tests/support/short_module.h"

#include <cmath>

#include "forge/xm_writer.h"

namespace program_test {

std::vector<uint8_t> short_module() {
    xm::Module module;
    module.name = "short show";
    module.channels = 2;
    module.restart_position = 0;
    module.default_speed = 3;   // 3 ticks of 20 ms at 125 BPM: 60 ms a row
    module.default_bpm = 125;

    // One looping sine tone, so the music is not silence.
    xm::Sample tone;
    tone.name = "sine";
    for (int i = 0; i < 64; ++i)
        tone.data.push_back(static_cast<int16_t>(12000 * std::sin(i * 2 * 3.14159265358979 / 64)));
    tone.loop = xm::LoopType::forward;
    tone.loop_start = 0;
    tone.loop_length = 64;
    xm::Instrument instrument;
    instrument.name = "tone";
    instrument.samples.push_back(tone);
    module.instruments.push_back(instrument);

    // Two rows per order: 120 ms, several frames at every position.
    xm::Pattern pattern;
    pattern.rows = 2;
    pattern.cells.resize(pattern.rows * module.channels);
    pattern.at(0, 0, module.channels) = {49, 1, 0x40, 0, 0};  // C-4 at volume 48
    pattern.at(1, 1, module.channels) = {0, 0, 0, xm::sync_effect, 0x01};
    module.patterns.push_back(pattern);
    module.orders.assign(short_module_orders, 0);
    return xm::write_module(module);
}

}  // namespace program_test
