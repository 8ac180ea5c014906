// The cue sheet: every synchronisation command of the soundtrack, as the
// song position, row and 8-bit value the forge writes as a 'W' effect into
// the module's cue channel, with what the show does when it arrives.
#pragma once

#include <cstdint>
#include <span>

namespace music {

struct Cue {
    uint8_t position;  // index into the order list
    uint8_t row;       // 0..63
    uint8_t value;     // the W command's argument
    const char* what;  // the visual event it triggers
};

// All cues in playing order (position, then row).
std::span<const Cue> cue_sheet();

}  // namespace music
