// The 3D scene part: a camera flight through "ZANDRIK.3DS" drawn as
// half-translucent faces over fading trails, white flashes on the music's
// syncs, then the logo "zandrik.pcx" zooming out from its centre. The part
// itself is scene3d_part (parts/parts.h); the per-frame steps are here so
// tests can drive them with chosen timing values.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene.h"

constexpr int shade_level_count = 64;  // levels of the logo's LevelTable

// The scene the part builds: its name, the registry's capacities, and the
// element its file loads under. The fuzz target, the previews, the
// benchmarks and the tests build the same scene from these.
constexpr const char* scene3d_scene_name = "Velk3d";
constexpr int32_t scene3d_object_capacity = 100;
constexpr int32_t scene3d_camera_capacity = 2;
constexpr int32_t scene3d_light_capacity = 2;
constexpr int32_t scene3d_element_capacity = 2;
constexpr int32_t scene3d_material_capacity = 5;
constexpr const char* scene3d_element_name = "[Element1]";

inline std::unique_ptr<Scene> make_scene3d_scene() {
    return std::make_unique<Scene>(scene3d_scene_name, scene3d_object_capacity, scene3d_camera_capacity,
                                   scene3d_light_capacity, scene3d_element_capacity, scene3d_material_capacity);
}

// Everything scene3d init allocates and loads; release frees it all.
struct Scene3dData {
    std::unique_ptr<Scene> scene;              // "Velk3d"
    std::unique_ptr<uint16_t[]> scene_buffer;  // 320x200 RGB565, the scene's frame buffer
    std::unique_ptr<uint8_t[]> picture;        // "zandrik.pcx" indices
    std::unique_ptr<uint8_t[]> palette;        // 768 bytes, 6-bit
    std::unique_ptr<uint16_t[]> shade_table;   // 64 levels from the logo's colours towards white
    std::unique_ptr<uint8_t[]> zoom_buffer;    // 320x200 indices of this frame's zoomed logo
};

// State of the run. Ticks are signed: both marks start 64 ticks before 0.
struct Scene3dRunState {
    bool done = false;      // the 3D flight is over (sync 0xC5)
    bool whiteout = false;  // a white flash was asked for (sync 0xC6)
    int32_t flash_end = -64;
    int32_t end_tick = -64;
};

// The picture window shown at full screen: columns x0..x1, rows y0..y1.
struct ZoomWindow {
    int x0, y0, x1, y1;
};

// Loaded data and run state, valid between init and release.
Scene3dData& scene3d_data();
Scene3dRunState& scene3d_run_state();

// Start of the run: frame_ticks = 1, the frame and the scene buffer white,
// run state reset.
void scene3d_start(uint16_t* frame);
// One frame before the wait: flight and trail (3D phase), syncs, and the
// zoomed logo (2D phase).
void scene3d_draw_frame(uint16_t* frame);
// After the update: the scene buffer is cleared for the next render while the
// flight goes on.
void scene3d_finish_frame();

// Places `camera` where the flight has it at `ticks`: position on a closed
// orbit up to 660 units out, target within 160 of the origin, a slow roll.
// Shared with the scene previews and benchmarks so they fly the same path.
void place_flight_camera(Camera& camera, uint32_t ticks);

// The window of the zoom with `ticks_left` ticks until its end (0 or less: the whole picture).
ZoomWindow zoom_window_at(int32_t ticks_left);
// Nearest-neighbour scaling of the window x0..x1, y0..y1 of a 320-wide
// picture to the 320x200 zoom buffer, in 8.8 fixed-point steps.
void zoom_window(uint8_t* zoom, const uint8_t* picture, int x0, int y0, int x1, int y1);
