// The one pseudo-random generator of the whole show. Its state starts at 1
// and is never reseeded, so the order of the draws (opening init, 3D scene
// init with its scene load, flares init, fog init) fixes every value.
// In a namespace because the C library already has a ::random().
#pragma once

#include <cstdint>

namespace zandrik {

// state = state * 1103515245 + 12345 (mod 2^32); returns (state >> 16) & 0x7FFF.
uint32_t random();

// Back to the start state; for tests only, the show never calls it.
void reset_random_for_tests();

}  // namespace zandrik
