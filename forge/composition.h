// The soundtrack's composition: one song in A minor at speed 6 / 125 BPM
// (a 64-row position lasts 7.68 s, a row 0.12 s), whose sections follow the
// show's parts, with the cue channel carrying the cue sheet's W commands.
#pragma once

#include "forge/xm_writer.h"

namespace music {

constexpr int song_length = 40;        // positions; the song loops from position 0
constexpr int rows_per_position = 64;  // 4 bars of 16 rows, a row is a sixteenth note

// Rows of each position: four bars, except around the opening's white-out,
// which the picture holds for as long as its positions last: the end of the
// rise (5) and the peak (6) have two bars, the fall to black (7) three.
constexpr int position_rows(int position) {
    switch (position) {
        case 5:
        case 6: return 32;
        case 7: return 48;
        default: return rows_per_position;
    }
}
constexpr int speed = 6;
constexpr int bpm = 125;

// Channels of the module. The cue channel only ever holds W commands.
enum Channel : int {
    cue_channel,
    kick_channel,
    snare_channel,
    hat_channel,       // closed hi-hat
    cymbal_channel,    // open hi-hat and crash
    bass_channel,
    pad_channel,       // six channels: two sets of three, alternating per chord
    lead_channel = pad_channel + 6,
    lead_echo_channel,
    pluck_channel,
    bell_channel,
    bell_echo_channel,
    riser_channel,
    channel_count,
};

// Instrument numbers as the patterns use them (1-based).
enum InstrumentNumber : uint8_t {
    kick = 1,
    snare,
    clap,
    closed_hat,
    open_hat,
    crash,
    bass,
    pad,
    air_pad,
    lead,
    pluck,
    bell,
    riser,
};

// The whole module: instruments, patterns (one per position), orders, cues.
xm::Module compose();
// compose() in pieces: everything but the instruments, and instrument
// `number` (1 to instrument_count) alone; each synthesizes with its own
// noise, so they can be made in any order.
constexpr int instrument_count = riser;
xm::Module compose_score();
xm::Instrument make_instrument(int number);

}  // namespace music
