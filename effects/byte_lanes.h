// Four 8-bit lanes in one 32-bit word, for the filters that step over level
// buffers four bytes at a time. Lanes never borrow from each other: every
// operation here keeps each byte's result inside its own byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace byte_lanes {

inline uint32_t load(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

inline void store(uint8_t* bytes, uint32_t word) {
    std::memcpy(bytes, &word, 4);
}

// 0x01 in every lane whose byte is not zero, 0x00 elsewhere.
inline uint32_t nonzero_ones(uint32_t word) {
    uint32_t high = ((word & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | word;
    return (high >> 7) & 0x01010101u;
}

// Each lane minus one, lanes at zero stay zero.
inline uint32_t decrement_floor_zero(uint32_t word) {
    return word - nonzero_ones(word);
}

// The four-neighbour average of the level filters, per lane:
// (sum - 1) / 4, or 0 when the sum is 0. Each lane of `sum` is at most 255.
inline uint32_t average_minus_one(uint32_t sum) {
    return (decrement_floor_zero(sum) >> 2) & 0x3F3F3F3Fu;
}

}  // namespace byte_lanes
