// A short module for whole-show runs: 37 orders of tiny patterns, so every
// part's end position (up to 36) is passed in a few seconds, and the restart
// position 0 brings the song back to its start, which ends the last part.
#pragma once

#include <cstdint>
#include <vector>

namespace program_test {

constexpr int short_module_orders = 37;

std::vector<uint8_t> short_module();

}  // namespace program_test
