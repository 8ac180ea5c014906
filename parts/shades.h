// The shades part: a texture wrapped around a wobbling polar grid (a twisting
// tunnel seen head-on), lit by a tall strip of brightness values that scrolls
// upwards and bulges like a band wrapped around a barrel.
//
// The pieces of one frame are exposed so tests and benchmarks can drive them
// with chosen ticks, without the clock.
#pragma once

#include <cstdint>

struct OffsetTable;

namespace shades {

constexpr int strip_width = 320;
constexpr int strip_rows = 1000;
constexpr int last_strip_start = 800;  // the view shows 200 of the strip's 1000 rows
constexpr int strip_bias = 8;          // levels added to every strip value
constexpr int level_count = 64;        // 32 from black to the colours, 32 on to white
constexpr int end_position = 31;

// The polar grid: angle codes plus a row/column wobble in the low byte,
// radius plus a wobble in the high byte, each stored modulo 256.
void build_twist_table(OffsetTable& table);

// widths[k] = 160 - (y * y) / 160 for y = k - 100: half the strip span row k shows.
void build_row_widths(uint8_t widths[200]);

// Row k of the frame shows strip columns 160 - w .. 160 + w of strip row k
// stretched over the full width (w = widths[k], stepped in 16.16), each strip
// value plus bias picking the level at which the texel's colour is looked up.
// Levels above the table's last (63) are held at 63.
void apply_light_strip(uint16_t* frame, const uint8_t* texels, const uint8_t* strip,
                       const uint16_t* level_table, const uint8_t* widths, int bias);

// First strip row shown at tick t: one row every two ticks, back to 0 past 800.
int strip_row_at(uint32_t ticks);

// Per-frame offset into the doubled texture at tick t (0 to 65535).
uint32_t texture_offset_at(uint32_t ticks);

// One whole frame into `frame` (320x200 RGB565), after the part's init.
void draw_shades_frame(uint16_t* frame, uint32_t ticks);

}  // namespace shades
