// The short whole-show module: tiny patterns passing every part's end position in seconds.
#include "tests/support/short_module.h"

#include "forge/xm_writer.h"
#include "tests/support/xm_fixture.h"

namespace program_test {

std::vector<uint8_t> short_module() {
    // 3 ticks of 20 ms at 125 BPM: 60 ms a row.
    xm::Module module = tone_module("short show", 2, 3, 125);
    module.restart_position = 0;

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
