// The fog part: the screen painted from a coarse 41x26 grid of colour points,
// one per 8x8-pixel block corner, interpolated smoothly across each block.
// First the grid holds moving sine-wave colours; from song position 34 on it
// gathers 2000 particles seen under ten moving transforms, like glowing fog.
// Every frame is mixed with a dimmed background and with the previous frame.
//
// The pieces of one frame are exposed so tests and benchmarks can drive them
// with chosen ticks and positions, without the clock.
#pragma once

#include <cstdint>

namespace fog {

constexpr int grid_rows = 26;     // points per column; row 25 lies on the bottom edge
constexpr int grid_columns = 41;  // points per row; column 40 lies on the right edge
constexpr int block_size = 8;     // pixels per block side
constexpr int particle_count = 2000;
constexpr int transform_count = 10;
constexpr int wave_end_position = 34;  // the particle rule takes over here
constexpr int end_position = 36;

// One grid point: red and blue 0..31, green 0..63 in their integer parts,
// each channel 16.16 fixed point.
struct GridPoint {
    int32_t red, green, blue;
};

// Point (row j, column k) is the top-left corner of the block whose top-left
// pixel is (8k, 8j).
struct ColourGrid {
    GridPoint points[grid_rows][grid_columns];
};

struct ParticlePosition {
    int32_t x, y, z;  // whole numbers in -32..32
};

struct ParticleColour {
    int32_t red, green, blue;  // 16.16; red and blue up to 31/3, green up to 21
};

// One of the ten moving views of the particle cloud.
struct ParticleTransform {
    float rotation[3][3];
    float translation[3];
};

// Weights of the three channels of every particle, whole numbers in 1..63
// (out of 64).
struct ParticleTint {
    int32_t red, green, blue;
};

// Channel caps: an addition that would reach them is dropped.
constexpr int32_t red_blue_cap = 30 << 16;
constexpr int32_t green_cap = 61 << 16;

// Draws six values per particle from zandrik::random(): x, y, z, red, green, blue.
void make_particles(ParticlePosition* positions, ParticleColour* colours, int count);

// The colour-wave rule: every point from sines of its row, column and t.
void fill_grid_with_waves(ColourGrid& grid, uint32_t ticks);

// The moving views and tint at tick t.
void make_particle_transforms(uint32_t ticks, ParticleTransform transforms[transform_count]);
ParticleTint make_particle_tint(uint32_t ticks);

// Projects every particle through one transform onto the grid and adds its
// tinted colour to the point it lands on, channel by channel under the caps.
void splat_particles(ColourGrid& grid, const ParticlePosition* positions,
                     const ParticleColour* colours, int count,
                     const ParticleTransform& transform, const ParticleTint& tint);

// The particle rule: every point to 1.0, then the cloud through all ten views.
void fill_grid_with_particles(ColourGrid& grid, const ParticlePosition* positions,
                              const ParticleColour* colours, int count, uint32_t ticks);

// Fills the 320x200 RGB565 frame from the grid, 8x8 blocks interpolated in
// 16.16 with 8-bit integer parts.
void render_grid(const ColourGrid& grid, uint16_t* frame);

// screen = half old screen + quarter frame + quarter undimmed background
// (background already halved).
void mix_fog_frame(uint16_t* screen, const uint16_t* frame, const uint16_t* halved_background);

// One whole frame into the locked screen, after the part's init: the grid by
// the rule for this position (the particle rule stays once started), the
// interpolation and the mix.
void draw_fog_frame(uint16_t* screen, uint32_t ticks, uint32_t position);

// Back to the state at the start of the run (colour waves first).
void start_fog_run();

}  // namespace fog
