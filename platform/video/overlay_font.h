// The on-screen display's bitmap font: a glyph of 5x8 dots for each printable
// ASCII character (0x20-0x7E), drawn in overlay_font.cpp as rows of text art.
// Capitals, digits and ascenders stand on rows 0-6; row 7 holds the
// descenders (g, j, p, q, y, the comma) and the underscore.
#pragma once

#include <cstdint>

namespace video {

constexpr int glyph_width = 5;
constexpr int glyph_height = 8;
constexpr char first_glyph = ' ';
constexpr char last_glyph = '~';
constexpr int glyph_count = last_glyph - first_glyph + 1;  // 95

// One row of dots a byte, top row first; the leftmost dot is bit
// glyph_width - 1, the rightmost bit 0.
struct Glyph {
    uint8_t rows[glyph_height];
};

// The glyph of a printable ASCII character; any other character gets '?'s.
const Glyph& glyph_for(char c);

}  // namespace video
