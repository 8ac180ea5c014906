// The 3D scene part. A camera flies through the scene of "ZANDRIK.3DS"; each
// rendered frame is averaged into the previous one, so moving edges leave
// fading trails. Syncs 0xC6 flash the screen white, 0xC5 ends the flight and
// zooms the logo out from its centre, 0xC1..0xC4 brighten the logo for 63
// ticks. The part ends at song position 16.
#include "parts/scene3d.h"

#include <algorithm>
#include <cmath>

#include "engine/loader.h"
#include "engine/math.h"
#include "engine/render.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "shell/rgb565.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace {

constexpr uint32_t end_position = 16;
constexpr const char* logo_name = "zandrik.pcx";
constexpr int palette_bytes = 768;

constexpr uint8_t sync_flash_first = 0xC1;  // 0xC1..0xC4: brighten the logo
constexpr uint8_t sync_flash_last = 0xC4;
constexpr uint8_t sync_zoom = 0xC5;
constexpr uint8_t sync_whiteout = 0xC6;
constexpr int32_t flash_ticks = 63;
constexpr int32_t zoom_ticks = 255;

Scene3dData data;
Scene3dRunState run_state;


// The picture's own draws from the shared generator, one per pixel that is
// not colour 0 and lies off the centre column and row. Their values go
// unused, but the parts after this one take the values that follow them.
void draw_logo_randoms(const uint8_t* picture) {
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column)
            if (picture[row * screen_width + column] != 0 && column != screen_width / 2 &&
                row != screen_height / 2)
                zandrik::random();
}

void scene3d_init() {
    data.scene = make_scene3d_scene();
    load_scene(*data.scene, "ZANDRIK.3DS", scene3d_element_name, file_type_3ds, 0, 0);
    make_camera(*data.scene, "Ca");

    data.scene_buffer = std::make_unique<uint16_t[]>(screen_pixels);
    data.zoom_buffer = std::make_unique<uint8_t[]>(screen_pixels);
    data.palette = std::make_unique<uint8_t[]>(palette_bytes);
    data.picture = std::make_unique<uint8_t[]>(screen_pixels);
    load_pcx(archive_file_name, data.picture.get(), data.palette.get(), screen_pixels,
             find_file_offset(logo_name), find_file_size(logo_name));

    data.shade_table = std::make_unique<uint16_t[]>(shade_level_count * 256);
    make_bright_levels(data.shade_table.get(), data.palette.get(), shade_level_count);
    draw_logo_randoms(data.picture.get());
}

void scene3d_release() { data = Scene3dData{}; }

void fill_white(uint16_t* frame) {
    std::fill(frame, frame + screen_pixels, 0xFFFF);
    std::fill(data.scene_buffer.get(), data.scene_buffer.get() + screen_pixels, 0xFFFF);
}

// Camera slot 0: the part's own "Ca" when the scene file brings none.
void move_camera(uint32_t ticks) { place_flight_camera(*data.scene->cameras[0], ticks); }

// Each frame pixel becomes the per-channel average (rounded down) of itself
// and the freshly rendered scene pixel; two pixels per 32-bit word.
void blend_trail(uint16_t* frame) { average_rgb565_into(frame, data.scene_buffer.get(), screen_pixels); }

void consume_sync(uint16_t* frame, int32_t now) {
    if (const Sync sync = take_sync(); sync.arrived) {
        const uint8_t value = sync.value;
        if (value >= sync_flash_first && value <= sync_flash_last) {
            run_state.flash_end = now + flash_ticks;
        } else if (value == sync_zoom) {
            run_state.done = true;
            run_state.end_tick = now + zoom_ticks;
        } else if (value == sync_whiteout) {
            run_state.whiteout = true;
            fill_white(frame);
            run_state.flash_end = now + flash_ticks;
        }
    }
}

void draw_zoom(uint16_t* frame, int32_t now, int level) {
    const ZoomWindow window = zoom_window_at(run_state.end_tick - now);
    zoom_window(data.zoom_buffer.get(), data.picture.get(), window.x0, window.y0, window.x1,
                window.y1);
    const uint16_t* shades = data.shade_table.get() + level * 256;
    const uint8_t* zoom = data.zoom_buffer.get();
    for (int i = 0; i < screen_pixels; ++i) frame[i] = shades[zoom[i]];
}

bool scene3d_end_frame() {
    scene3d_finish_frame();
    return music_position >= end_position;
}

// The screen carries the trails; the scene buffer is white after the start
// and after a white flash, else clear between frames.
void scene3d_save(const uint16_t* screen, PartState& state) {
    StateWriter out{state};
    out.put(run_state);
    out.put_bytes(screen, screen_pixels * sizeof *screen);
    out.put_bytes(data.scene_buffer.get(), screen_pixels * sizeof(uint16_t));
}

bool scene3d_restore(uint16_t* screen, const PartState& state) {
    StateReader in{state};
    in.get(run_state);
    in.get_bytes(screen, screen_pixels * sizeof *screen);
    in.get_bytes(data.scene_buffer.get(), screen_pixels * sizeof(uint16_t));
    return in.complete();
}

}  // namespace

Scene3dData& scene3d_data() { return data; }
Scene3dRunState& scene3d_run_state() { return run_state; }

void scene3d_start(uint16_t* frame) {
    frame_ticks = 1;
    fill_white(frame);
    run_state = Scene3dRunState{};
}

void scene3d_draw_frame(uint16_t* frame) {
    if (!run_state.done) {
        data.scene->frame_buffer = data.scene_buffer.get();
        move_camera(frame_ticks);
        render_scene(*data.scene);
        blend_trail(frame);
    }
    const int32_t now = static_cast<int32_t>(frame_ticks.load());
    consume_sync(frame, now);
    const int level = std::clamp(run_state.flash_end - now, 0, shade_level_count - 1);
    if (run_state.done && !run_state.whiteout) draw_zoom(frame, now, level);
}

void scene3d_finish_frame() {
    if (!run_state.done) std::fill(data.scene_buffer.get(), data.scene_buffer.get() + screen_pixels, 0);
}

// T runs at half the tick rate; angles in degrees.
void place_flight_camera(Camera& camera, uint32_t ticks) {
    const double t = ticks * 0.5;
    camera.fov = lens_to_fov(45.0f);
    camera.roll = static_cast<float>(180 * cos_degrees(0.08 * t));
    camera.target = {static_cast<float>(160 * cos_degrees(0.96 * t + 120)),
                     static_cast<float>(160 * sin_degrees(0.84 * t + 240)),
                     static_cast<float>(160 * sin_degrees(1.33 * t + 360))};
    camera.position = {static_cast<float>(660 * sin_degrees(1.235 * t)),
                       static_cast<float>(660 * sin_degrees(1.424 * t + 120)),
                       static_cast<float>(660 * sin_degrees(1.312 * t + 240))};
}

ZoomWindow zoom_window_at(int32_t ticks_left) {
    // The formula alone stops 6e-8 short of 1 and would leave the picture
    // stretched by a pixel for good; once the zoom has run out it shows the
    // whole picture.
    if (ticks_left <= 0) return {0, 0, screen_width, screen_height};
    const double e = static_cast<float>(ticks_left);
    const double z = std::clamp(0.5 - (e * e + 0.01) / 131072, 0.0, 0.5);
    const double f = static_cast<float>(z + 0.5);
    return {static_cast<int>(screen_width - screen_width * f),
            static_cast<int>(screen_height - screen_height * f),
            static_cast<int>(screen_width * f), static_cast<int>(screen_height * f)};
}

void zoom_window(uint8_t* zoom, const uint8_t* picture, int x0, int y0, int x1, int y1) {
    const uint16_t step_x = static_cast<uint16_t>(static_cast<uint32_t>((x1 - x0) * 256) / screen_width);
    const uint16_t step_y = static_cast<uint16_t>(static_cast<uint32_t>((y1 - y0) * 256) / screen_height);
    const uint8_t* origin = picture + y0 * screen_width + x0;
    uint16_t ay = 0;
    for (int row = 0; row < screen_height; ++row, ay = static_cast<uint16_t>(ay + step_y)) {
        const uint8_t* source = origin + (ay >> 8) * screen_width;
        uint8_t* out = zoom + row * screen_width;
        uint32_t ax = 0;  // up to 319 * 256: wider than the 16-bit row accumulator
        for (int column = 0; column < screen_width; ++column, ax += step_x) out[column] = source[ax >> 8];
    }
}

const DemoPart scene3d_part = {"scene3d",          scene3d_init,      scene3d_release,
                               scene3d_start,      scene3d_draw_frame, scene3d_end_frame,
                               scene3d_save,       scene3d_restore};
