// Offset-table texture mapping: a table gives, for every pixel of the
// 320x200 screen, a 16-bit offset into an 8-bit source; a per-frame offset
// added to every lookup slides the source under the fixed table.
//
// Table coordinates shared by the builders: for row r and column c,
// x = c - 160 and y = r - 100 (screen centre at (0, 0), y grows downwards).
#pragma once

#include <cstdint>

constexpr int offset_table_entries = 64000;  // 320 x 200, row-major, row 0 at the top

// Polar tables: entry = radius code * 256 + angle code, i.e. the offset of
// texel (column = angle, row = radius) in a 256x256 texture.
// Rotozoom tables: entry = row * 320 + column of a 320x200 8-bit image.
struct OffsetTable {
    uint16_t entries[offset_table_entries];
};

// destination[i] = source[offset + table[i]] for all 64000 pixels. Nothing is
// clipped or wrapped: source must hold at least offset + 65536 bytes (a
// 256x256 texture stored twice in a row serves any offset up to 65535).
void map_offset_table(const OffsetTable& table, const uint8_t* source, uint8_t* destination,
                      uint32_t offset);

// Angle codes in the low byte, depth codes trunc(4000 / radius) mod 256 in the high byte (a tunnel).
void build_polar_depth_table(OffsetTable& table);
// Angle codes in the low byte, radius codes trunc(radius) in the high byte (0 to 188).
void build_polar_radius_table(OffsetTable& table);
// Shows a 320x200 source rotated by angle_degrees about the screen centre and
// reduced by scale; the source wraps at its edges. Scale 1, angle 0 is the identity.
void build_rotozoom_table(OffsetTable& table, float scale, float angle_degrees);
