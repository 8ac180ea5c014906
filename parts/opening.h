// The opening part: "begin.pcx" glows out of darkness through a per-pixel
// glow map, a tumbling cloud of glowing points drifts over it, rectangular
// zones flash on synchronisation commands, the picture fades to white and
// out, and "begin2.pcx" pulses on every synchronisation. Everything is drawn
// through brightness levels: level = base level + a per-pixel offset from the
// glow mask (rectangles and points, decaying and blurring every frame) or
// from the static glow map. Runs from the start of the music to position 11.
//
// The frame is exposed so tests and benchmarks can drive it with chosen
// timing globals, without the clock.
#pragma once

#include <cstdint>

namespace opening {

constexpr int star_count = 2024;
constexpr int position_count = 12;  // song positions 0 to 11
constexpr int end_position = 11;
constexpr int flash_ticks = 64;     // a rectangle sync shows the flash view this long
constexpr int mask_peak = 63;       // glow mask values stay within 0..63

// State of one run, reset at its start.
struct FrameState {
    int32_t base_level = 0;                   // level added to every pixel
    int32_t point_gate = 0;                   // points are drawn only while above 0
    int32_t active_points = star_count / 2;   // 2024 from position 8 on
    uint8_t block_mode = 0;                   // pending rectangle zone 1..9, 0 = none
    int32_t block_time = -128;                // tick of the last rectangle sync
    int32_t sync_time = 0;                    // tick of the last sync of any value
    int32_t last_position = -1;               // song position of the previous frame
    int32_t position_start[position_count] = {};  // tick each position was first seen
};

// Buffers of the loaded part, valid between opening_part.init and .release.
// Tests may overwrite their contents to build fixtures.
uint8_t* glow_mask();    // 320x200 dynamic offsets 0..63
uint8_t* glow_map();     // 320x200 static offsets ("begin_bw.pcx")
uint8_t* picture_a();    // "begin.pcx" palette indices
uint8_t* picture_b();    // "begin2.pcx" palette indices
uint8_t* sprite();       // "sprott.pcx", 10x10, top-left 9x9 used
float* star_points();    // star_count x (x, y, z)

// One frame: consumes a pending sync, updates the mask, the levels and the
// points from frame_ticks and music_position, and composes the picture into
// `screen` (320x200 RGB565). No waiting, no display update.
void draw_opening_frame(FrameState& state, uint16_t* screen);

// The in-place mask blur: groups of four bytes from offset 321 to 63676, each
// set to (left + right + below + above - 1) / 4 (0 for a zero sum), with the
// byte left of a group and the row above already blurred.
void blur_mask(uint8_t* mask);

}  // namespace opening
