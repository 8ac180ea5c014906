// RGB565 pixel arithmetic shared by the rasterizer, the parts and the tools:
// halving a pixel and averaging two, one pixel or two packed in 32 bits.
#pragma once

#include <cstdint>
#include <cstring>

// After a right shift by one, each channel's top bit would have come from the
// channel above; this mask clears those three bits (red, green, blue 4/5/4).
constexpr uint16_t rgb565_halve_mask = 0x7BEF;
constexpr uint32_t rgb565_halve_mask_pair = 0x7BEF7BEF;

// Each channel halved, rounded down.
inline uint16_t halve_rgb565(uint16_t pixel) { return static_cast<uint16_t>((pixel >> 1) & rgb565_halve_mask); }
inline uint32_t halve_rgb565_pair(uint32_t pixels) { return (pixels >> 1) & rgb565_halve_mask_pair; }

// Per-channel average of two pixels, each channel rounded down.
inline uint16_t average_rgb565(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(halve_rgb565(a) + halve_rgb565(b));
}
inline uint32_t average_rgb565_pair(uint32_t a, uint32_t b) { return halve_rgb565_pair(a) + halve_rgb565_pair(b); }

// target[i] = average_rgb565(target[i], source[i]) for an even pixel_count,
// two pixels per 32-bit word.
inline void average_rgb565_into(uint16_t* target, const uint16_t* source, int pixel_count) {
    for (int i = 0; i < pixel_count; i += 2) {
        uint32_t t, s;
        std::memcpy(&t, target + i, 4);
        std::memcpy(&s, source + i, 4);
        const uint32_t mixed = average_rgb565_pair(t, s);
        std::memcpy(target + i, &mixed, 4);
    }
}
