// Affine texture-mapped triangles into an 8-bit 320x200 buffer from a 256x256
// texture, in 16.16 fixed point with one pair of per-pixel steps per triangle.
// Scanline s is drawn on buffer row s - 1: everything lies one row above the
// vertices' y values.
#pragma once

#include <cstdint>

// Texture coordinates wrap every 256 texels: texel (u, v) is byte
// (v & 255) * 256 + (u & 255) of the texture.
struct TexVertex {
    int32_t x;  // screen column
    int32_t y;  // scanline
    int32_t u;  // texture column, texels
    int32_t v;  // texture row, texels
};

// Fills the triangle a, b, c (any order, any winding). A flat top or bottom is
// widened by one scanline and that y change is written back into the
// caller's records, so triangles sharing vertices see it.
void fill_textured_triangle(uint8_t* destination, const uint8_t* texture, TexVertex& a,
                            TexVertex& b, TexVertex& c);

// Draws pixels x_start to x_end inclusive of scanline s (row s - 1), clipped to
// the buffer; u, v are the 16.16 coordinates at x_start, du, dv their 16.16
// steps per pixel. Pixels left of column 0 are stepped over unwritten.
void fill_textured_span(uint8_t* destination, const uint8_t* texture, int32_t x_start,
                        int32_t x_end, int32_t s, int32_t u, int32_t v, int32_t du, int32_t dv);
