// The light part, the last of the show: a texture layer (a texture through a
// polar radius table, a tunnel table, or the interference of two moving ring
// patterns) lit by a light layer (a still picture or a mapped light texture)
// through a level table, averaged with the previous frame, with a band of a
// picture flashed over it on every synchronisation event. The music's events
// also pick the layers' modes and one of three textures with its colours.
// Ends when the looping song wraps to one of its first three positions.
//
// The pieces of one frame are exposed so tests and benchmarks can drive them
// with chosen ticks and synchronisation values, without the clock.
#pragma once

#include <cstdint>

namespace light {

constexpr int ring_columns = 640;  // the ring table is twice the screen each way
constexpr int ring_rows = 400;
constexpr int level_count = 128;   // 64 brightening levels, then 64 of white
constexpr int lit_levels = 64;
constexpr int flash_width = 180;   // the flashed band of "spice.pcx"
constexpr int flash_rows = 480;
constexpr int flash_left = 70;     // screen column of the band's first pixel
constexpr int flash_row_limit = 280;  // the band's first row stays below this
constexpr int flash_row_step = 3;
constexpr int start_boost = 16;
constexpr int texture_count = 3;
constexpr uint32_t last_wrapped_position = 2;  // the run goes on while the position is above it

enum TextureMode { radius_texture = 0, depth_texture = 1, interference_texture = 2 };
enum LightMode { still_light = 0, depth_light = 1, radius_light = 2, held_light = 3 };

// What one run changes from frame to frame.
struct LightRunState {
    int texture_mode = radius_texture;
    int light_mode = still_light;
    int texture_index = 0;      // which texture and level table: 0, 1 or 2
    int flash_row = 0;          // first row of the flashed band: 0, 3, ..., 279
    bool flash_pending = false; // the band is drawn over this frame
    bool scroll_armed = false;  // events move the band down once a listed value came
    bool first_frame = true;
    int boost = start_boost;    // lifts every level on the first frames
};

// Entry (R, C) for the distance d of (C / 2, R / 2) from (160, 100): angle-free
// rings, low byte trunc(128 d / 190), high byte trunc(64 + 63 sin(d degrees)).
void build_ring_table(uint16_t* table);

// For screen row k and column pair (2m, 2m + 1): the two entries of window a
// and of window b, each pair as one 32-bit word (first entry low), are added;
// the sum's low and high halves index the 65536-byte texture. A carry out of
// the first half adds one to the second pixel's index. Windows are positions
// in the ring table; their rows are ring_columns entries apart.
void map_two_tables(uint8_t* texels, const uint8_t* texture, const uint16_t* window_a,
                    const uint16_t* window_b);

// mixed[i] = level_table[(light[i] + boost) * 256 + texels[i]] for the
// 64000 pixels; a level past the table's last (127) is held at 127.
void mix_light_layers(uint16_t* mixed, const uint8_t* light, const uint8_t* texels,
                      const uint16_t* level_table, int boost);

// One synchronisation event: listed values select modes, the texture and arm
// the scroll; then every event moves an armed band down and flashes it.
void handle_light_event(LightRunState& state, uint8_t value);

// Row offsets of the interference gather at tick t: row k starts 1 to 127
// bytes into its source row.
void make_interference_offsets(int32_t offsets[512], uint32_t ticks);

// Back to the start of the run: start state and a dark light buffer.
void start_light_run();
const LightRunState& light_run_state();

// One frame into the locked screen, after the part's init: consumes a pending
// synchronisation, builds both layers, mixes, averages and flashes.
void draw_light_frame(uint16_t* screen, uint32_t ticks);

}  // namespace light
