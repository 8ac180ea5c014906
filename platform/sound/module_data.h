// A loaded module as the sound layer keeps it: the file's bytes (each
// playback renders from its own libopenmpt instance made of them), the
// synchronisation commands found in its patterns, and the order list facts
// the player needs to report positions and loops.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sound {

// The 'W' commands of every pattern row, arguments in channel order. Stored
// flat: row_begin has one entry per row of every pattern plus one at the end,
// so the commands of a row are arguments[row_begin[i] .. row_begin[i + 1]).
struct SyncTable {
    std::vector<uint32_t> pattern_first_row;  // per pattern: its row 0 in row_begin
    std::vector<uint32_t> pattern_rows;       // per pattern: its number of rows
    std::vector<uint32_t> row_begin;
    std::vector<uint8_t> arguments;

    // The arguments on `row` of `pattern`; empty for a row without commands
    // and for a pattern or row the table does not hold.
    std::span<const uint8_t> at(int32_t pattern, int32_t row) const;
    std::size_t size() const { return arguments.size(); }
};

struct Module {
    std::vector<uint8_t> file;
    SyncTable syncs;
    int32_t order_count = 0;
    int32_t restart_position = 0;  // order the song goes on from after its last one
};

// Largest module file the layer reads; anything bigger is refused unread.
constexpr std::size_t max_module_file_size = 64u << 20;

// Restart position of an XM file from its header (bytes 66..67, little-endian),
// or 0 when the bytes are not an XM header or the value is not below
// order_count (the player then goes on from the first order, as FastTracker 2 does).
int32_t read_xm_restart_position(std::span<const uint8_t> file, int32_t order_count);

}  // namespace sound
