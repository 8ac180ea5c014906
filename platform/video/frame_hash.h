// The hash that names a frame in the golden lists: zandrik-capture --hashes
// and the web build's offline run print it, tests/golden/show_frames.txt holds it.
#pragma once

#include <cstdint>

constexpr int hashed_frame_pixels = 320 * 200;

// 64-bit FNV-1a of the 320x200 frame's bytes in memory order: each RGB565 pixel low byte first.
uint64_t frame_hash(const uint16_t* pixels);
