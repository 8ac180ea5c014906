// The flares part: glowing spline rings over a picture (feedback and trail
// modes, a textured square ring), then light rays behind a logo with lens
// flares, in grey. The part itself is flares_part (parts/parts.h); the
// per-frame steps are here so tests can drive them with chosen timing values.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/offset_table.h"

namespace flares {

// One light ray. The far end is fixed at init; the near point, 3 % of the way
// from the light source towards it, is recomputed every frame.
struct Ray {
    int16_t far_x, far_y;
    int16_t near_x, near_y;
    uint8_t blocked;  // the near point lies on the logo: the ray stops there
};

constexpr int ray_count = 1024;
constexpr int flares_level_count = 128;       // levels of the picture's LevelTable
constexpr int grey_ramp_size = 128;
constexpr int spline_steps = 16;              // Catmull-Rom weights for t = n / 16
constexpr int level_buffer_guard = 640;       // zero bytes before and after each canvas
constexpr int level_buffer_bytes = 65280;     // guard + 64000-byte canvas + guard
constexpr int flare_sheet_width = 160;
constexpr int flare_image_height = 100;
constexpr int flare_count = 5;

// Everything flares init allocates and loads; release frees it all.
struct FlaresData {
    std::unique_ptr<uint8_t[]> picture;        // "gl_pic.pcx" indices; the ray canvas in the light phase
    std::unique_ptr<uint8_t[]> loaded_picture; // "gl_pic.pcx" as loaded: the picture again at each start
    std::unique_ptr<uint8_t[]> palette;        // 768 bytes, 6-bit
    std::unique_ptr<uint16_t[]> level_table;   // 0..63 fade from black, 64..127 brighten to white
    std::unique_ptr<uint8_t[]> dot;            // 10x10 brightness sprite, "sprott.pcx"
    std::unique_ptr<uint8_t[]> texture;        // 256x256 "gl_tex.pcx", the square ring's texture
    std::unique_ptr<uint8_t[]> level_buffer1;  // canvas at byte 640; read whole as the glow output
    std::unique_ptr<uint8_t[]> level_buffer2;
    std::unique_ptr<OffsetTable> rotozoom1;    // scale 1.2, 10 degrees
    std::unique_ptr<OffsetTable> rotozoom2;    // scale 2.0, 1 degree
    std::unique_ptr<uint8_t[]> logo;           // "liglog.pcx": non-zero bytes are the logo
    std::unique_ptr<uint8_t[]> flare_sheet;    // 160 x 500: five 160x100 flare images stacked
    std::unique_ptr<uint16_t[]> grey_ramp;     // 0..63 black to white; higher entries tinted
    std::unique_ptr<float[]> basis;            // 4 x 16 Catmull-Rom weights, basis[w * 16 + n]
    std::unique_ptr<Ray[]> rays;
};

// State of the run: the three flags the music toggles and the two canvases
// that the feedback mode swaps every frame.
struct FlaresRunState {
    bool feedback = true;       // sync 1
    bool square_ring = false;   // sync 2; drawn only in trail mode
    bool second_table = false;  // sync 3: rotozoom table 2 instead of 1
    bool rays = false;          // the light phase has begun
    uint8_t* current = nullptr;
    uint8_t* other = nullptr;
};

struct LightSource {
    int x, y;
};

// Loaded data and run state, valid between init and release (tests adjust them).
FlaresData& flares_data();
FlaresRunState& flares_run_state();

// Start of the run: flags to their start values, the picture as loaded (the
// light phase of an earlier run drew its rays there), both canvases at the
// top level 127, the frame white.
void flares_start(uint16_t* frame);
// One frame of the rings phase (syncs, rings, feedback or trail), without the
// frame wait and the update.
void flares_rings_frame(uint16_t* frame);
// One frame of whichever phase is on.
void flares_rings_or_rays_frame(uint16_t* frame);
// Start of the light phase: the picture buffer becomes the empty ray canvas.
void flares_start_rays();
// One frame of the light phase (rays, flares, glow, grey ramp).
void flares_rays_frame(uint16_t* frame);

// Where the light wanders at tick t.
LightSource light_source_at(uint32_t t);

// Three rings of 64 dots along closed Catmull-Rom splines, added into canvas.
void draw_spline_rings(float zoom, int32_t angle, uint8_t* canvas);
// The rotating textured square ring (eight triangles), drawn into canvas.
void draw_square_ring(float mix, float angle, uint8_t* canvas);
// Rays from (x, y): each to its near point, then the logo is masked out, then
// the rays whose near point is not on the logo on towards their far ends.
void cast_rays(uint8_t* canvas, const uint8_t* logo, Ray* rays, int x, int y);
// The five flare images along the line from (x, y) towards (tx, ty).
void draw_lens_flares(uint8_t* canvas, const uint8_t* sheet, int x, int y, int tx, int ty);

}  // namespace flares
