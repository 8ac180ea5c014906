// The camera flight of the 3D scene part, for previews and benchmarks: the
// frame the part shows at a tick, drawn by the part's own frame step
// (parts/scene3d.h), and a bare render of the scene from the flight's camera.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/render.h"
#include "engine/scene.h"
#include "parts/opening.h"
#include "parts/scene3d.h"
#include "shell/globals.h"

namespace flight {

constexpr int width = 320;
constexpr int height = 200;
constexpr int pixels = width * height;

// Random values the show draws before the scene loads: the opening part's
// star points, three coordinates each. Drawn first, they make the material
// colours come out as they do in the show.
constexpr int draws_before_scene = opening::star_count * 3;

// Renders the scene from `camera` at `ticks` into a cleared `buffer`.
inline void render_at(Scene& scene, Camera& camera, uint32_t ticks, uint16_t* buffer) {
    std::fill(buffer, buffer + pixels, 0);
    place_flight_camera(camera, ticks);
    scene.frame_buffer = buffer;
    render_scene(scene);
}

// The part's frame at `tick`, one frame per tick, drawn by the part itself
// with `scene` lent to it for the call. Each frame averages a fresh render
// into the one before, so a frame's share halves every frame after: past 16
// frames it is below a channel's step, and the trail starts there over
// black (the floor of the averages can leave one step of difference).
inline void trail_frame(std::unique_ptr<Scene>& scene, uint32_t tick, uint16_t* frame) {
    constexpr uint32_t trail_frames = 16;
    Scene3dData& part = scene3d_data();
    part.scene = std::move(scene);
    part.scene_buffer = std::make_unique<uint16_t[]>(pixels);
    scene3d_start(frame);
    if (tick > trail_frames) {
        std::fill(frame, frame + pixels, 0);
        std::fill(part.scene_buffer.get(), part.scene_buffer.get() + pixels, 0);
        frame_ticks = tick - trail_frames;
    }
    for (; frame_ticks <= tick; ++frame_ticks) {
        scene3d_draw_frame(frame);
        scene3d_finish_frame();
    }
    scene = std::move(part.scene);
    part = Scene3dData{};
}

}  // namespace flight
