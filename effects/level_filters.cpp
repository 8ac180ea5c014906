// Level buffer filters: the in-place blur, the group blur with and without
// decay and the row gather.
#include "effects/level_filters.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int row_bytes = 320;
constexpr int first_blurred = 321;           // row 1, column 1
constexpr int in_place_end = 63680;          // start of row 199, not blurred
constexpr int groups_end = 63677;            // 15839 groups of four from byte 321 to 63676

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

namespace {

// The four-neighbour average of the group blur: (sum - 1) / 4, or 0 when
// the sum is 0. With every byte at most 63 the sum fits in a byte.
uint8_t average_minus_one(uint8_t sum) {
    return static_cast<uint8_t>(sum == 0 ? 0 : (sum - 1) >> 2);
}

}  // namespace

void blur4_groups(LevelBuffer work, uint8_t* decayed) {
    // A row's length (80 groups) at a time: every byte of the run is first
    // blurred with its unblurred left neighbour, in vector code; that is the
    // result for all but each group's first byte, whose left neighbour is
    // the result just before it, so those are redone once the run is
    // stored. The upper neighbours were all blurred in the run before; the
    // right and lower ones are untouched until the run is stored.
    uint8_t others[row_bytes];  // right + upper + lower
    uint8_t result[row_bytes];
    for (int start = first_blurred; start < groups_end; start += row_bytes) {
        const int count = std::min(row_bytes, groups_end - start);
        uint8_t* run = work + start;
        for (int j = 0; j < count; ++j) {
            others[j] = static_cast<uint8_t>(run[j + 1] + run[j - row_bytes] + run[j + row_bytes]);
            result[j] = average_minus_one(static_cast<uint8_t>(run[j - 1] + others[j]));
        }
        std::memcpy(run, result, count);
        for (int j = 4; j < count; j += 4) run[j] = average_minus_one(static_cast<uint8_t>(run[j - 1] + others[j]));
    }
    if (decayed == nullptr) return;
    for (int i = first_blurred; i < groups_end; ++i) decayed[i] = static_cast<uint8_t>(work[i] - (work[i] != 0));
}

void blur4_decay(LevelBuffer output, LevelBuffer work) {
    std::memset(work, 0, 2 * row_bytes);          // rows 0 and 1
    std::memset(work + in_place_end, 0, row_bytes);  // row 199
    blur4_groups(work, output);
}

void gather_rows(const uint8_t* source, uint8_t* destination, const int32_t* offsets) {
    for (int k = 0; k < gather_row_count; ++k) {
        std::memcpy(destination + k * gather_row_bytes, source + offsets[k], gather_row_bytes);
    }
}
