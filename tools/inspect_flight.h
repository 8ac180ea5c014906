// The camera flight of the 3D scene part, for previews and benchmarks: the
// same path the part flies (parts/scene3d.cpp; keep the two in step) and the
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

namespace flight {

constexpr int width = 320;
constexpr int height = 200;
constexpr int pixels = width * height;

// Random values the show draws before the scene loads (the opening part's),
// so material colours come out as they do in the show.
constexpr int draws_before_scene = 6072;

inline double sin_deg(double degrees) { return std::sin(degrees * engine_pi * one_over_180); }
inline double cos_deg(double degrees) { return std::cos(degrees * engine_pi * one_over_180); }

// Places the camera where the part puts it at `ticks`; T runs at half the tick rate.
inline void place_camera(Camera& camera, uint32_t ticks) {
    const double t = ticks * 0.5;
    camera.fov = lens_to_fov(45.0f);
    camera.roll = static_cast<float>(180 * cos_deg(0.08 * t));
    camera.target = {static_cast<float>(160 * cos_deg(0.96 * t + 120)),
                     static_cast<float>(160 * sin_deg(0.84 * t + 240)),
                     static_cast<float>(160 * sin_deg(1.33 * t + 360))};
    camera.position = {static_cast<float>(660 * sin_deg(1.235 * t)),
                       static_cast<float>(660 * sin_deg(1.424 * t + 120)),
                       static_cast<float>(660 * sin_deg(1.312 * t + 240))};
}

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
            frame[i] = static_cast<uint16_t>(((frame[i] >> 1) & 0x7BEF) + ((buffer[i] >> 1) & 0x7BEF));
    }
}

}  // namespace flight
