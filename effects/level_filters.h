// Whole-buffer filters of 8-bit level buffers: an in-place four-neighbour
// blur, the same blur by groups of four bytes, with a decay that also writes
// a darker copy, and a row gather. The filters walk a buffer as one linear
// sequence, so the left neighbour of column 0 is the last pixel of the row
// above.
#pragma once

#include <cstddef>
#include <cstdint>

// 64000 bytes, 320 per row, row 0 at the top, holding brightness levels or
// texels. Parts often keep one inside a larger allocation, so the filters
// take a pointer to its first byte; this alias only names the intent.
constexpr std::size_t level_buffer_size = 64000;
using LevelBuffer = uint8_t[level_buffer_size];

// Clears the left half of row 0 and the right half of row 198, then sets each
// byte from 321 to 63679 to (left + right + up + down) / 4 in place, in order.
void blur4_in_place(LevelBuffer buffer);

// Blurs bytes 321 to 63676 of work in place in groups of four bytes with
// (sum - 1) / 4 (floor 0): each group reads its four neighbour words before
// writing its own, so only the byte left of the group and the row above hold
// this pass's results. When decayed is not null, each result minus one
// (floor 0) goes to the same byte there. Every value in work must be at most
// 63 (a sum of four fits in a byte).
void blur4_groups(LevelBuffer work, uint8_t* decayed);

// Clears rows 0, 1 and 199 of work, then blur4_groups(work, output).
void blur4_decay(LevelBuffer output, LevelBuffer work);

constexpr int gather_row_count = 512;
constexpr int gather_row_bytes = 256;

// destination row k (256 bytes) = source bytes offsets[k] to offsets[k] + 255,
// for 512 rows (131072 bytes). Every source span must lie inside the source.
void gather_rows(const uint8_t* source, uint8_t* destination, const int32_t* offsets);
