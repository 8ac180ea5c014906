// Writes FastTracker 2 extended modules (XM, version 0x0104): header, order
// table, packed patterns, instruments with envelopes and 16-bit delta-coded
// samples. The in-memory module below is plain data the composer fills in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xm {

// One cell of a pattern. note: 0 empty, 1..96 C-0..B-7, 97 key off.
// instrument: 0 none, else 1-based. volume: 0 none, else the XM volume-column
// byte (0x10..0x50 sets volume 0..64). effect/parameter: XM effect number and argument.
struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// Effect number of the synchronisation command 'W': silent in FastTracker 2,
// read by our player as a sync marker with its 8-bit argument.
constexpr uint8_t sync_effect = 32;

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells;  // rows x channels, row after row
    Cell& at(int row, int channel, int channels) { return cells[row * channels + channel]; }
};

struct EnvelopePoint {
    uint16_t tick;
    uint16_t value;  // 0..64
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // at most 12; empty: envelope off
    int sustain_point = -1;             // -1: none
    int loop_start = -1, loop_end = -1; // -1: no loop
};

enum class LoopType : uint8_t { none = 0, forward = 1, ping_pong = 2 };

struct Sample {
    std::string name;
    std::vector<int16_t> data;  // 16-bit mono
    uint32_t loop_start = 0, loop_length = 0;  // in sample frames
    LoopType loop = LoopType::none;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;      // usually one
    uint8_t note_to_sample[96] = {};  // sample index per note
    Envelope volume_envelope;
    Envelope panning_envelope;
    uint16_t fadeout = 0;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct Module {
    std::string name;               // at most 20 characters
    int channels = 8;               // even, 2..32
    int restart_position = 0;
    int default_speed = 6;          // ticks per row
    int default_bpm = 125;
    bool linear_frequencies = true;
    std::vector<uint8_t> orders;    // pattern numbers, 1..256 entries
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// The complete file. A module that breaks the format's limits is a
// programming error of the composer: the writer prints why and exits 1.
std::vector<uint8_t> write_module(const Module& module);

// The same file in pieces, so that its instruments can be made and written
// side by side: write_head gives the header, the order table and the patterns
// of a module of `instruments` instruments (module.instruments is not looked
// at), write_instrument instrument `number` (1-based, as the patterns name
// it); the head, then every instrument in turn, back to back are
// write_module's bytes. Each checks what it writes as write_module does.
std::vector<uint8_t> write_head(const Module& module, int instruments);
std::vector<uint8_t> write_instrument(const Instrument& instrument, int number);

}  // namespace xm
