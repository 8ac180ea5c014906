// The camera flight of the 3D scene part, for previews and benchmarks: the
// same path the part flies (place_flight_camera of parts/scene3d.h) and the
// frame it shows at a tick, its fresh render averaged into the trail of the
// frames before it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render.h"
#include "engine/scene.h"
#include "parts/scene3d.h"
#include "shell/rgb565.h"

namespace flight {

constexpr int width = 320;
constexpr int height = 200;
constexpr int pixels = width * height;

// Random values the show draws before the scene loads (the opening part's),
// so material colours come out as they do in the show.
constexpr int draws_before_scene = 6072;

// Places the camera where the part puts it at `ticks`.
inline void place_camera(Camera& camera, uint32_t ticks) { place_flight_camera(camera, ticks); }

// Renders the scene from `camera` at `ticks` into a cleared `buffer`.
inline void render_at(Scene& scene, Camera& camera, uint32_t ticks, uint16_t* buffer) {
    std::fill(buffer, buffer + pixels, 0);
    place_camera(camera, ticks);
    scene.frame_buffer = buffer;
    render_scene(scene);
}

// The part's frame at `tick`, one frame per tick: a fresh render averaged into
// the frames before it. The first frame is drawn over white; a frame's weight
// halves every frame after, so the 16 frames before `tick` give the picture.
inline void trail_frame(Scene& scene, Camera& camera, uint32_t tick, uint16_t* frame) {
    constexpr uint32_t trail_frames = 16;
    const uint32_t first = tick > trail_frames ? tick - trail_frames : 1;
    std::fill(frame, frame + pixels, first == 1 ? 0xFFFF : 0);
    std::vector<uint16_t> buffer(pixels);
    for (uint32_t t = first; t <= tick; ++t) {
        if (t == 1) std::fill(buffer.begin(), buffer.end(), 0xFFFF);
        else std::fill(buffer.begin(), buffer.end(), 0);
        place_camera(camera, t);
        scene.frame_buffer = buffer.data();
        render_scene(scene);
        for (int i = 0; i < pixels; ++i)
            frame[i] = average_rgb565(frame[i], buffer[i]);
    }
}

}  // namespace flight
