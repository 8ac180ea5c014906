// The flares part. Rings phase (song positions below 20): three rings of
// glowing dots light a picture through a brightness canvas, either fed back
// through a rotating, shrinking table every frame (spinning trails) or drawn
// afresh and averaged with the previous frame; the music toggles the mode,
// a textured square ring and the feedback table. Light phase (positions 20 to
// 24): rays stream from a wandering light and stop at a logo, lens flares
// appear while the light is not hidden, and the glow is shown in grey.
#include "parts/flares.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/additive.h"
#include "effects/level_filters.h"
#include "effects/textured_triangle.h"
#include "engine/math.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "shell/rgb565.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace flares {
namespace {

constexpr uint32_t rings_end_position = 20;
constexpr uint32_t lights_end_position = 25;
constexpr uint32_t single_rings_position = 19;  // trail mode draws only one set of rings here

constexpr uint8_t sync_feedback = 1;
constexpr uint8_t sync_square_ring = 2;
constexpr uint8_t sync_table = 3;

constexpr uint8_t top_level = flares_level_count - 1;
constexpr int dot_pixels = 100;
constexpr int texture_pixels = 65536;
constexpr int flare_sheet_pixels = flare_sheet_width * flare_image_height * flare_count;
constexpr int palette_bytes = 768;
constexpr int ring_points = spline_steps + 3;  // the first three points repeat to close the ring
constexpr double near_fraction = 0.03;         // where a ray's near point lies
constexpr uint8_t ray_value = 1;
constexpr uint8_t flare_limit = 63;

FlaresData data;
FlaresRunState run_state;


uint8_t* canvas_of(const std::unique_ptr<uint8_t[]>& level_buffer) {
    return level_buffer.get() + level_buffer_guard;
}

void load_picture(const char* name, uint8_t* pixels, uint8_t* palette, uint32_t pixel_count) {
    load_pcx(archive_file_name, pixels, palette, pixel_count, find_file_offset(name),
             find_file_size(name));
}

float& basis_at(int weight, int n) { return data.basis[weight * spline_steps + n]; }

void fill_basis() {
    for (int n = 0; n < spline_steps; ++n) {
        const float t = static_cast<float>(n) / spline_steps;
        const float t2 = t * t, t3 = t2 * t;
        basis_at(0, n) = 0.5f * (-t3 + 2 * t2 - t);
        basis_at(1, n) = 0.5f * (3 * t3 - 5 * t2 + 2);
        basis_at(2, n) = 0.5f * (-3 * t3 + 4 * t2 + t);
        basis_at(3, n) = 0.5f * (t3 - t2);
    }
}

// Entry i: red and blue i >> 1, green i; from 64 on the sum runs past the
// green field and the colours turn odd (kept: the glow's untouched tail
// shows them).
uint16_t grey_ramp_colour(uint32_t i) { return static_cast<uint16_t>((i >> 1) * 2049 + 32 * i); }

void fill_grey_ramp() {
    for (uint32_t i = 0; i < grey_ramp_size; ++i) data.grey_ramp[i] = grey_ramp_colour(i);
}

// Far ends on a large ellipse around the screen centre, each jittered by up
// to 320 pixels in x and y; two values of the shared generator per ray.
void place_ray_ends() {
    constexpr double unit = 0.000030518509447574615;  // 1 / 32767
    for (int k = 0; k < ray_count; ++k) {
        const int degrees = (360 * k) >> 10;
        const double r1 = zandrik::random();
        const double r2 = zandrik::random();
        Ray& ray = data.rays[k];
        ray.far_x = static_cast<int16_t>(r1 * 640 * unit - 320 + 320 * sin_degrees(degrees) + 160);
        ray.far_y = static_cast<int16_t>(r2 * 640 * unit - 320 + 200 * cos_degrees(degrees) + 100);
        ray.near_x = ray.near_y = 0;
        ray.blocked = 0;
    }
}

void flares_init() {
    data.picture = std::make_unique<uint8_t[]>(screen_pixels);
    data.dot = std::make_unique<uint8_t[]>(dot_pixels);
    data.palette = std::make_unique<uint8_t[]>(palette_bytes);
    data.basis = std::make_unique<float[]>(4 * spline_steps);
    fill_basis();

    data.level_table = std::make_unique<uint16_t[]>(flares_level_count * 256);
    data.texture = std::make_unique<uint8_t[]>(texture_pixels);
    load_picture("sprott.pcx", data.dot.get(), nullptr, dot_pixels);
    load_picture("gl_pic.pcx", data.picture.get(), data.palette.get(), screen_pixels);
    data.loaded_picture = std::make_unique<uint8_t[]>(screen_pixels);
    std::memcpy(data.loaded_picture.get(), data.picture.get(), screen_pixels);
    load_picture("gl_tex.pcx", data.texture.get(), nullptr, texture_pixels);
    make_fade_levels(data.level_table.get(), data.palette.get(), 64);
    make_bright_levels(data.level_table.get() + 64 * 256, data.palette.get(), 64);

    data.level_buffer1 = std::make_unique<uint8_t[]>(level_buffer_bytes);
    data.level_buffer2 = std::make_unique<uint8_t[]>(level_buffer_bytes);
    data.rotozoom1 = std::make_unique<OffsetTable>();
    data.rotozoom2 = std::make_unique<OffsetTable>();
    build_rotozoom_table(*data.rotozoom1, 1.2f, 10.0f);
    build_rotozoom_table(*data.rotozoom2, 2.0f, 1.0f);

    data.flare_sheet = std::make_unique<uint8_t[]>(flare_sheet_pixels);
    data.logo = std::make_unique<uint8_t[]>(screen_pixels);
    load_picture("flares.pcx", data.flare_sheet.get(), nullptr, flare_sheet_pixels);
    load_picture("liglog.pcx", data.logo.get(), nullptr, screen_pixels);

    data.grey_ramp = std::make_unique<uint16_t[]>(grey_ramp_size);
    fill_grey_ramp();

    data.rays = std::make_unique<Ray[]>(ray_count);
    place_ray_ends();
}

void flares_release() { data = FlaresData{}; }

// Row `row` of the picture, each pixel at its canvas level. Square-ring
// texels can lift a canvas byte past the table's last level; those show the
// last level. The table indices are worked out first, in a loop the compiler
// turns into vector code, and the lookups follow in a loop of their own.
void picture_row_colours(const uint8_t* canvas, int row, uint16_t* colours) {
    const uint8_t* levels = canvas + row * screen_width;
    const uint8_t* picture = data.picture.get() + row * screen_width;
    uint16_t index[screen_width];
    for (int i = 0; i < screen_width; ++i)
        index[i] = static_cast<uint16_t>(std::min(levels[i], top_level) << 8 | picture[i]);
    for (int i = 0; i < screen_width; ++i) colours[i] = data.level_table[index[i]];
}

void consume_sync() {
    if (const Sync sync = take_sync(); sync.arrived) {
        switch (sync.value) {
            case sync_feedback: run_state.feedback = !run_state.feedback; break;
            case sync_square_ring: run_state.square_ring = !run_state.square_ring; break;
            case sync_table: run_state.second_table = !run_state.second_table; break;
            default: break;
        }
    }
}

// The rings end at position 20, where the light phase starts on the next frame.
bool flares_end_frame() {
    if (run_state.rays) return music_position >= lights_end_position;
    if (music_position >= rings_end_position) {
        flares_start_rays();
        run_state.rays = true;
    }
    return false;
}

// The rings carry both canvases (guards included: the glow of the light
// phase reads level buffer 1 whole) and, in trail mode, the screen; the
// light phase the glow and the ray canvas, and draws the whole screen anew.
// The canvases trade places every feedback frame: which one is current is
// kept as a flag.
struct SavedFlags {
    bool feedback, square_ring, second_table, rays, second_is_current;
};

void flares_save(const uint16_t* screen, PartState& state) {
    StateWriter out{state};
    out.put(SavedFlags{run_state.feedback, run_state.square_ring, run_state.second_table, run_state.rays,
                       run_state.current == canvas_of(data.level_buffer2)});
    out.put_bytes(data.level_buffer1.get(), level_buffer_bytes);
    if (run_state.rays) {
        out.put_bytes(data.picture.get(), screen_pixels);
    } else {
        out.put_bytes(data.level_buffer2.get(), level_buffer_bytes);
        out.put_bytes(screen, screen_pixels * sizeof *screen);
    }
}

bool flares_restore(uint16_t* screen, const PartState& state) {
    StateReader in{state};
    SavedFlags flags{};
    in.get(flags);
    run_state.feedback = flags.feedback;
    run_state.square_ring = flags.square_ring;
    run_state.second_table = flags.second_table;
    run_state.rays = flags.rays;
    run_state.current = canvas_of(flags.second_is_current ? data.level_buffer2 : data.level_buffer1);
    run_state.other = canvas_of(flags.second_is_current ? data.level_buffer1 : data.level_buffer2);
    in.get_bytes(data.level_buffer1.get(), level_buffer_bytes);
    if (flags.rays) {
        in.get_bytes(data.picture.get(), screen_pixels);
    } else {
        std::memcpy(data.picture.get(), data.loaded_picture.get(), screen_pixels);
        in.get_bytes(data.level_buffer2.get(), level_buffer_bytes);
        in.get_bytes(screen, screen_pixels * sizeof *screen);
    }
    return in.complete();
}

}  // namespace

FlaresData& flares_data() { return data; }
FlaresRunState& flares_run_state() { return run_state; }

LightSource light_source_at(uint32_t t) {
    return {static_cast<int>(90 * sin_degrees(0.835 * t) + 160),
            static_cast<int>(60 * cos_degrees(0.953 * t) + 100)};
}

void draw_spline_rings(float zoom, int32_t a, uint8_t* canvas) {
    struct Point {
        float x, y;
    };
    Point rings[3][ring_points + 1];
    const double z = static_cast<float>(zoom * 90.0);
    const double swing95 = sin_degrees(z + 95), swing135 = sin_degrees(z + 135);
    for (int k = 0; k < spline_steps; ++k) {
        const double q = 22.5 * k;
        const double wobble_cos = cos_degrees(a * k), wobble_sin = sin_degrees(a * k);
        rings[0][k] = {static_cast<float>(160 + (100 * swing95 + 20 * wobble_cos) * sin_degrees(2 * a + q)),
                       static_cast<float>(100 + (80 * swing95 + 16 * wobble_cos) * cos_degrees(2 * a + q))};
        rings[1][k] = {static_cast<float>(160 + (100 * swing95 + 20 * wobble_sin) * sin_degrees(3 * a + q)),
                       static_cast<float>(100 + (80 * swing95 + 16 * wobble_sin) * cos_degrees(3 * a + q))};
        rings[2][k] = {static_cast<float>(160 + (100 * swing135 + 20 * wobble_sin) * sin_degrees(1.5 * a + q)),
                       static_cast<float>(100 + (80 * swing135 + 16 * wobble_sin) * cos_degrees(1.5 * a + q))};
    }
    for (auto& ring : rings)
        for (int k = spline_steps; k <= ring_points; ++k) ring[k] = ring[k - spline_steps];

    constexpr double half_dot = 4.5;  // centres the 9x9 stamp on the curve
    for (const auto& ring : rings) {
        for (int i = 0; i < spline_steps; ++i) {
            for (int n = 0; n < spline_steps; n += 4) {
                const double b0 = basis_at(0, n), b1 = basis_at(1, n), b2 = basis_at(2, n),
                             b3 = basis_at(3, n);
                const int x = static_cast<int>(b0 * ring[i].x + b1 * ring[i + 1].x +
                                               b2 * ring[i + 2].x + b3 * ring[i + 3].x - half_dot);
                const int y = static_cast<int>(b0 * ring[i].y + b1 * ring[i + 1].y +
                                               b2 * ring[i + 2].y + b3 * ring[i + 3].y - half_dot);
                if (x >= 0 && x < 312 && y >= 0 && y < 192)
                    add_stamp_9x9(canvas, data.dot.get(), x, y);
            }
        }
    }
}

void draw_square_ring(float mix, float angle, uint8_t* canvas) {
    // An outer square of side 32 around a 12 x 12 hole, as (x, y, u, v).
    static constexpr TexVertex base[12] = {
        {-16, -16, 256, 256}, {-6, -16, 256, 0}, {6, -16, 0, 256},  {16, -16, 0, 0},
        {-6, -6, 256, 0},     {6, -6, 256, 256}, {-6, 6, 256, 0},   {6, 6, 256, 256},
        {-16, 16, 0, 256},    {-6, 16, 0, 0},    {6, 16, 256, 256}, {16, 16, 256, 0},
    };
    static constexpr int triangles[8][3] = {
        {0, 1, 9}, {0, 8, 9}, {1, 2, 4}, {2, 4, 5}, {6, 7, 9}, {9, 10, 7}, {2, 3, 10}, {10, 11, 3},
    };
    const double m = 1.8 - mix;
    const double s = static_cast<float>(sin_degrees(angle) * m);
    const double c = static_cast<float>(cos_degrees(angle) * m);
    const double cx = static_cast<float>(160 + static_cast<float>(40 * (1 - mix) * sin_degrees(angle)));
    const double cy = static_cast<float>(100 + static_cast<float>(40 * (1 - mix) * cos_degrees(0.9 * angle)));

    // The triangles share these records: a y the filler moves for one
    // triangle stays moved for the later ones.
    TexVertex shape[12];
    for (int i = 0; i < 12; ++i) {
        const TexVertex& b = base[i];
        shape[i] = {static_cast<int32_t>(20 * (c * b.x - s * b.y) + cx),
                    static_cast<int32_t>(12.5 * (s * b.x + c * b.y) + cy), b.u, b.v};
    }
    for (const auto& t : triangles)
        fill_textured_triangle(canvas, data.texture.get(), shape[t[0]], shape[t[1]], shape[t[2]]);
}

void cast_rays(uint8_t* canvas, const uint8_t* logo, Ray* rays, int x, int y) {
    for (int k = 0; k < ray_count; ++k) {
        Ray& ray = rays[k];
        ray.near_x = static_cast<int16_t>((ray.far_x - x) * near_fraction + x);
        ray.near_y = static_cast<int16_t>((ray.far_y - y) * near_fraction + y);
        ray.blocked = 0;
        add_line_2x2(x, y, ray.near_x, ray.near_y, ray_value, canvas);
        // Column 0 and row 0 never count as on the logo.
        if (ray.near_x > 0 && ray.near_x < screen_width && ray.near_y > 0 &&
            ray.near_y < screen_height && logo[ray.near_y * screen_width + ray.near_x] != 0)
            ray.blocked = 1;
    }
    // Every byte rewritten, kept or cleared: a loop the compiler turns into vector code.
    for (int i = 0; i < screen_pixels; ++i) canvas[i] = logo[i] != 0 ? 0 : canvas[i];
    // The long outer parts only count their pens, added in one pass after:
    // every canvas byte stays at most 63 (lines, flares and the blur all
    // cap there), so the bytes are those add_line_2x2 would leave.
    static uint8_t counts[screen_pixels];  // all zero between calls
    for (int k = 0; k < ray_count; ++k) {
        const Ray& ray = rays[k];
        if (!ray.blocked) count_line_2x2(ray.near_x, ray.near_y, ray.far_x, ray.far_y, counts);
    }
    add_counted_pens(counts, ray_value, canvas);
}

void draw_lens_flares(uint8_t* canvas, const uint8_t* sheet, int x, int y, int tx, int ty) {
    const double dx = static_cast<float>((tx - x) * 0.2);
    const double dy = static_cast<float>((ty - y) * 0.2);
    for (int i = 0; i < flare_count; ++i) {
        const int px = static_cast<int>(x + i * dx - flare_sheet_width / 2);
        const int py = static_cast<int>(y + i * dy - flare_image_height / 2);
        add_blit_clipped(canvas, sheet, px, py, 0, flare_image_height * i, flare_sheet_width,
                         flare_image_height, flare_limit, screen_width, flare_sheet_width);
    }
}

void flares_start(uint16_t* frame) {
    run_state = FlaresRunState{};
    std::memcpy(data.picture.get(), data.loaded_picture.get(), screen_pixels);
    run_state.current = canvas_of(data.level_buffer2);
    run_state.other = canvas_of(data.level_buffer1);
    std::memset(run_state.current, top_level, screen_pixels);
    std::memset(run_state.other, top_level, screen_pixels);
    std::fill(frame, frame + screen_pixels, 0xFFFF);
}

void flares_rings_frame(uint16_t* frame) {
    consume_sync();
    const double t = frame_ticks;
    uint8_t* current = run_state.current;

    const float zoom1 = static_cast<float>(0.39 * sin_degrees(t) + 0.5 + 0.8);
    if (!run_state.feedback) {
        std::memset(current, 0, screen_pixels);
        if (music_position != single_rings_position)
            draw_spline_rings(static_cast<float>(0.39 * cos_degrees(1.3 * t) + 0.5 + 0.8),
                              static_cast<int32_t>(1.3 * t), current);
        if (run_state.square_ring)
            draw_square_ring(static_cast<float>(0.49 * sin_degrees(0.4 * t) + 0.5),
                             static_cast<float>(360 * sin_degrees(0.16 * t)), current);
    }
    draw_spline_rings(zoom1, static_cast<int32_t>(179 * sin_degrees(0.8 * t) + 180), current);

    if (run_state.feedback) {
        blur4_in_place(current);
        const OffsetTable& table = run_state.second_table ? *data.rotozoom2 : *data.rotozoom1;
        map_offset_table(table, current, run_state.other, 0);
        std::swap(run_state.current, run_state.other);
        current = run_state.current;
        for (int row = 0; row < screen_height; ++row)
            picture_row_colours(current, row, frame + row * screen_width);
    } else {
        uint16_t colours[screen_width];
        for (int row = 0; row < screen_height; ++row) {
            picture_row_colours(current, row, colours);
            uint16_t* line = frame + row * screen_width;
            for (int i = 0; i < screen_width; ++i) line[i] = average_rgb565(colours[i], line[i]);
        }
    }
}

void flares_rings_or_rays_frame(uint16_t* frame) {
    if (run_state.rays)
        flares_rays_frame(frame);
    else
        flares_rings_frame(frame);
}

void flares_start_rays() { std::memset(data.picture.get(), 0, screen_pixels); }

void flares_rays_frame(uint16_t* frame) {
    const LightSource light = light_source_at(frame_ticks);
    uint8_t* rays_canvas = data.picture.get();
    cast_rays(rays_canvas, data.logo.get(), data.rays.get(), light.x, light.y);
    if (data.logo[light.y * screen_width + light.x] == 0)
        draw_lens_flares(rays_canvas, data.flare_sheet.get(), light.x, light.y,
                         screen_width - light.x, screen_height - light.y);

    // The glow is level buffer 1 read from its first byte, guard included:
    // its first 321 bytes stay zero and its last 323 keep what the rings left.
    uint8_t* glow = data.level_buffer1.get();
    blur4_decay(glow, rays_canvas);
    // The ramp's entries worked out in place of a lookup: the same colours,
    // in a loop the compiler turns into vector code.
    for (int i = 0; i < screen_pixels; ++i)
        frame[i] = grey_ramp_colour(std::min<uint8_t>(glow[i], grey_ramp_size - 1));
}

}  // namespace flares

const DemoPart flares_part = {"flares",
                              flares::flares_init,
                              flares::flares_release,
                              flares::flares_start,
                              flares::flares_rings_or_rays_frame,
                              flares::flares_end_frame,
                              flares::flares_save,
                              flares::flares_restore};
