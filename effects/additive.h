// Additive drawing into 8-bit level buffers with ceilings, so overlapping
// strokes saturate: a Bresenham line with a 2x2 pen (also counted, for many
// lines added in one pass), a clipped blit from a sprite sheet, and a 9x9 stamp.
#pragma once

#include <cstdint>

// Adds value to the 2x2 pen at every step from (x1, y1) towards (x2, y2), the
// end point excluded; each touched pixel becomes (d + value) mod 256, capped
// at 63. Nothing is drawn when the start lies outside 0..320 x 0..199; the line
// stops at the first step beyond the screen edge.
void add_line_2x2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value,
                  uint8_t* destination);

// The walk of add_line_2x2 that draws nothing: each pen position whose
// top-left pixel lies in the 320x200 buffer has its count there raised by
// one (kept at most 255).
void count_line_2x2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t* counts);

// Adds value once for every counted pen that covers a pixel, capped at 63,
// then clears counts. When every destination byte and value is at most 63
// this gives the same bytes as the counted lines drawn with add_line_2x2:
// each visit is then min(63, d + value) without a wrap, so visits commute
// and n of them make min(63, d + n * value).
void add_counted_pens(uint8_t* counts, uint8_t value, uint8_t* destination);

// Adds the width x height rectangle of source at (source_x, source_row) into
// destination at (x, y), clipped to 320x200; each result is the byte sum
// (mod 256) capped at limit. width and height are at most 255.
void add_blit_clipped(uint8_t* destination, const uint8_t* source, int32_t x, int32_t y,
                      int32_t source_x, int32_t source_row, int32_t width, int32_t height,
                      uint8_t limit, int32_t destination_pitch, int32_t source_pitch);

// Adds the top-left 9x9 of a 10x10 sprite (pitch 10) at (x, y), each sum
// capped at 127. The caller keeps 0 <= x < 312 and 0 <= y < 192.
void add_stamp_9x9(uint8_t* destination, const uint8_t* sprite, int32_t x, int32_t y);
