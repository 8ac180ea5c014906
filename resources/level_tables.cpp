// LevelTable builders: every palette colour at a run of brightness levels,
// as RGB565 words (red5 << 11 | green6 << 5 | blue5).
#include "resources/level_tables.h"

#include <algorithm>

namespace {

constexpr int palette_colours = 256;

// Nothing is masked here, so callers must keep red and blue within 31 and green within 63; a
// larger green or blue would spill into the neighbouring field.
uint16_t rgb565(uint32_t red5, uint32_t green6, uint32_t blue5) {
    return static_cast<uint16_t>(red5 << 11 | green6 << 5 | blue5);
}

// Only the low 16 bits of a level count are used.
uint32_t level_count(uint32_t levels) { return levels & 0xFFFF; }

}  // namespace

void make_fade_levels(uint16_t* table, const uint8_t* palette, uint32_t levels) {
    const uint32_t n = level_count(levels);
    const double step = 1.0 / n;
    for (uint32_t j = 0; j < n; ++j) {
        uint16_t* level = table + j * palette_colours;
        for (int c = 0; c < palette_colours; ++c) {
            const uint8_t* rgb = palette + 3 * c;
            // The 0.5 takes 6-bit red and blue to 5 bits within the same truncation as the fade.
            // At level 3 of 4 a component of 63 gives red 23 and green 47.
            const auto red = static_cast<uint32_t>(rgb[0] * static_cast<double>(j) * step * 0.5);
            const auto green = static_cast<uint32_t>(rgb[1] * static_cast<double>(j) * step);
            const auto blue = static_cast<uint32_t>(rgb[2] * static_cast<double>(j) * step * 0.5);
            level[c] = rgb565(red, green, blue);
        }
    }
}

void make_white_levels(uint16_t* table, const uint8_t* palette, uint32_t levels) {
    const uint32_t n = level_count(levels);
    // Without this return the integer division below would divide by zero.
    if (n == 0) return;
    const uint32_t step = 64 / n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t threshold = step * i;
        const auto ramp5 = static_cast<uint32_t>(32.0 * i / n);
        const auto ramp6 = static_cast<uint32_t>(64.0 * i / n);
        uint16_t* level = table + i * palette_colours;
        for (int c = 0; c < palette_colours; ++c) {
            const uint8_t* rgb = palette + 3 * c;
            // At level 40 of 64 the threshold is 40 and the ramps are 20 and 40: a component of 30
            // becomes red 20 or green 40, while 50 keeps its own 25 or 50. At level 63 no 6-bit
            // component is above the threshold, so all take 31 or 63.
            const uint32_t red = rgb[0] > threshold ? rgb[0] / 2u : ramp5;
            const uint32_t green = rgb[1] > threshold ? rgb[1] : ramp6;
            const uint32_t blue = rgb[2] > threshold ? rgb[2] / 2u : ramp5;
            level[c] = rgb565(red, green, blue);
        }
    }
}

void make_bright_levels(uint16_t* table, const uint8_t* palette, uint32_t levels) {
    const uint32_t n = level_count(levels);
    for (uint32_t i = 0; i < n; ++i) {
        // Multiplying before dividing keeps the steps even, and with at most 65535 levels the
        // product fits in 32 bits.
        const uint32_t add5 = 32 * i / n;
        const uint32_t add6 = 64 * i / n;
        uint16_t* level = table + i * palette_colours;
        for (int c = 0; c < palette_colours; ++c) {
            const uint8_t* rgb = palette + 3 * c;
            // The clamp keeps a sum from carrying into the next colour field. At level 4 of 16 the
            // offsets are 8 and 16, so a component of 60 saturates at 31 and 63.
            const uint32_t red = std::min(31u, rgb[0] / 2u + add5);
            const uint32_t green = std::min(63u, rgb[1] + add6);
            const uint32_t blue = std::min(31u, rgb[2] / 2u + add5);
            level[c] = rgb565(red, green, blue);
        }
    }
}

void make_fade_table(uint16_t* table, const uint8_t* palette, uint32_t fade_levels, uint32_t white_levels) {
    make_fade_levels(table, palette, fade_levels);
    // The offset uses the masked count, the same number of levels make_fade_levels wrote, so no
    // hole is left between the two runs. With 32 fade levels the white ones start at entry 8192.
    make_white_levels(table + level_count(fade_levels) * palette_colours, palette, white_levels);
}
