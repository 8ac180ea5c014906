// The platform's half of raw key input (raw_keys.h): RawMode and read_byte
// are defined beside this, for a Unix terminal (raw_input.cpp) or a Windows
// console (raw_input_windows.cpp).
#pragma once

namespace console {

// Whether a byte can be read from fd within timeout_ms milliseconds.
bool input_within(int fd, int timeout_ms);

}  // namespace console
