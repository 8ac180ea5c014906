// Level buffer filters: the in-place blur, the blur with decay (four pixels
// per 32-bit step) and the row gather.
#include "effects/level_filters.h"

#include <algorithm>
#include <cstring>

#include "effects/byte_lanes.h"

namespace {

constexpr int row_bytes = 320;
constexpr int first_blurred = 321;           // row 1, column 1
constexpr int in_place_end = 63680;          // start of row 199, not blurred
constexpr int decay_group_count = 15839;     // groups of four from byte 321 to 63676

}  // namespace

void blur4_in_place(LevelBuffer buffer) {
    std::memset(buffer, 0, 160);            // left half of row 0
    std::memset(buffer + 63520, 0, 160);    // right half of row 198
    // In place, in order: the left and upper neighbours already hold this
    // pass's results. A row's length at a time, the right, upper and lower
    // neighbours are summed first, in vector code: none of them changes
    // before its byte's turn, as the upper ones were all blurred in the run
    // before. Only the left neighbour then passes from byte to byte, in a
    // register.
    uint16_t others[row_bytes];
    unsigned left = buffer[first_blurred - 1];
    for (int start = first_blurred; start < in_place_end; start += row_bytes) {
        const int count = std::min(row_bytes, in_place_end - start);
        uint8_t* run = buffer + start;
        for (int j = 0; j < count; ++j)
            others[j] = static_cast<uint16_t>(run[j + 1] + run[j - row_bytes] + run[j + row_bytes]);
        for (int j = 0; j < count; ++j) {
            left = (left + others[j]) >> 2;
            run[j] = static_cast<uint8_t>(left);
        }
    }
}

void blur4_decay(LevelBuffer output, LevelBuffer work) {
    std::memset(work, 0, 2 * row_bytes);          // rows 0 and 1
    std::memset(work + in_place_end, 0, row_bytes);  // row 199
    // Each group reads its four neighbour words before writing its own, so
    // only the byte left of the group and the row above are already blurred.
    // Values of at most 63 keep the four-word sum inside each byte lane.
    // The left word is assembled in a register from the previous group's
    // last result and this group's own bytes: reading it back from memory
    // would straddle the store just made and stall the loop.
    uint8_t* group = work + first_blurred;
    uint8_t* decayed = output + first_blurred;
    uint32_t previous = uint32_t{work[first_blurred - 1]} << 24;
    for (int g = 0; g < decay_group_count; ++g, group += 4, decayed += 4) {
        uint32_t own = byte_lanes::load(group);
        uint32_t left = previous >> 24 | own << 8;
        uint32_t sum = left + byte_lanes::load(group + 1) + byte_lanes::load(group - row_bytes) +
                       byte_lanes::load(group + row_bytes);
        uint32_t blurred = byte_lanes::average_minus_one(sum);
        byte_lanes::store(group, blurred);
        byte_lanes::store(decayed, byte_lanes::decrement_floor_zero(blurred));
        previous = blurred;
    }
}

void gather_rows(const uint8_t* source, uint8_t* destination, const int32_t* offsets) {
    for (int k = 0; k < gather_row_count; ++k) {
        std::memcpy(destination + k * gather_row_bytes, source + offsets[k], gather_row_bytes);
    }
}
