// The opening part: glow-in of "begin.pcx", the point cloud, the rectangle
// flashes, the white-out and the pulsing "begin2.pcx". A frame is a mask
// update (rectangles, points, decay, blur) and one level-table lookup per
// pixel. Ends at song position 11.
#include "parts/opening.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/level_filters.h"
#include "engine/math.h"
#include "engine/portable_math.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "shell/screen.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace opening {
namespace {

constexpr int level_count = 256;         // 0..127 black, 128..191 fade in, 192..255 to white
constexpr int last_level = level_count - 1;
constexpr int last_black_level = 127;
constexpr int sprite_bytes = 100;        // 10x10
constexpr int stamp_size = 9;
constexpr int stamp_limit_x = 312;       // points at or right of this are left out whole
constexpr int stamp_limit_y = 192;
constexpr int mask_first_row = 66;       // rectangles cover rows 66 to 115
constexpr int mask_rows = 50;
constexpr int second_picture_position = 8;

// Rectangle zones of modes 1 to 9: first column and width.
struct Zone {
    int first_column;
    int width;
};
constexpr Zone zones[] = {{3, 45},  {45, 38},  {83, 39},  {122, 40}, {162, 34},
                          {196, 41}, {237, 38}, {275, 44}, {0, 319}};
constexpr int zone_count = sizeof zones / sizeof zones[0];

// Everything init allocates.
struct OpeningData {
    std::unique_ptr<float[]> star_points;    // star_count x (x, y, z)
    std::unique_ptr<uint8_t[]> palette_a;    // 768 bytes, 6-bit
    std::unique_ptr<uint8_t[]> palette_b;
    std::unique_ptr<uint8_t[]> sprite;       // 10x10
    std::unique_ptr<uint8_t[]> picture_a;    // 64000 palette indices
    std::unique_ptr<uint8_t[]> picture_b;
    std::unique_ptr<uint8_t[]> glow_map;     // 64000 brightness offsets
    std::unique_ptr<uint8_t[]> glow_mask;    // 64000 brightness offsets 0..63
    std::unique_ptr<uint16_t[]> table_a;     // LevelTable, 256 levels
    std::unique_ptr<uint16_t[]> table_b;
};

OpeningData data;


// trunc(value) held within low..high. Clamping before the conversion gives
// the same integer for integer bounds and never converts an out-of-range double.
int32_t truncate_within(double value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

// Levels 0 to 127 black, then 64 levels fading in to the colours and 64 on to white.
void build_level_table(uint16_t* table, const uint8_t* palette) {
    std::fill(table, table + (last_black_level + 1) * 256, uint16_t{0});
    make_fade_table(table + (last_black_level + 1) * 256, palette, 64, 64);
}

void load_entry(const char* name, uint8_t* pixels, uint8_t* palette, uint32_t pixel_count) {
    load_pcx(archive_file_name, pixels, palette, pixel_count, find_file_offset(name), find_file_size(name));
}

void opening_init() {
    data.star_points.reset(new float[star_count * 3]);
    const float unit = 1.0f / 32767.0f;
    for (int i = 0; i < star_count * 3; ++i) {
        data.star_points[i] = static_cast<float>(zandrik::random() * 255) * unit - 126.0f;
    }
    data.palette_a.reset(new uint8_t[768]);
    data.palette_b.reset(new uint8_t[768]);
    data.sprite.reset(new uint8_t[sprite_bytes]);
    data.picture_a.reset(new uint8_t[screen_pixels]);
    data.picture_b.reset(new uint8_t[screen_pixels]);
    data.glow_map.reset(new uint8_t[screen_pixels]);
    data.glow_mask.reset(new uint8_t[screen_pixels]());
    data.table_a.reset(new uint16_t[level_count * 256]);
    data.table_b.reset(new uint16_t[level_count * 256]);

    load_entry("begin_bw.pcx", data.glow_map.get(), nullptr, screen_pixels);
    load_entry("sprott.pcx", data.sprite.get(), nullptr, sprite_bytes);
    load_entry("begin2.pcx", data.picture_b.get(), data.palette_b.get(), screen_pixels);
    load_entry("begin.pcx", data.picture_a.get(), data.palette_a.get(), screen_pixels);
    build_level_table(data.table_a.get(), data.palette_a.get());
    build_level_table(data.table_b.get(), data.palette_b.get());
}

void opening_release() {
    data = OpeningData{};
}

void consume_sync(FrameState& state, int32_t ticks) {
    const Sync sync = take_sync();
    if (!sync.arrived) return;
    state.sync_time = ticks;
    const uint8_t value = sync.value;
    if (value == 0x01) {
        std::memset(data.glow_mask.get(), 0, screen_pixels);
    } else if (value >= 0xB0 && value <= 0xB9) {
        // 0xB9 asks for a tenth zone there is none of: it starts the flash
        // view like the others and lights nothing.
        state.block_mode = static_cast<uint8_t>(value - 0xB0 + 1);
        state.block_time = state.sync_time;
    }
}

void light_rectangle(FrameState& state) {
    if (state.block_mode == 0) return;
    if (state.block_mode <= zone_count) {
        const Zone& zone = zones[state.block_mode - 1];
        for (int row = mask_first_row; row < mask_first_row + mask_rows; ++row) {
            std::memset(data.glow_mask.get() + row * screen_width + zone.first_column, mask_peak, zone.width);
        }
    }
    state.block_mode = 0;
}

void note_position(FrameState& state, int32_t ticks, int32_t position) {
    if (position == state.last_position) return;
    state.last_position = position;
    if (position >= 0 && position < position_count) state.position_start[position] = ticks;
}

int32_t ticks_since(const FrameState& state, int32_t ticks, int position) {
    return ticks - state.position_start[position];
}

// The phases by song position: glow-in, hold, towards white, near white,
// fade to black, then the second picture flashing on every sync.
void update_levels(FrameState& state, int32_t ticks, int32_t position) {
    double t = ticks - state.position_start[0];
    double wobble = 3.0 * portable::sin(t * engine_pi * one_over_180 * 3.0);
    if (position <= 2) {
        state.base_level = truncate_within(wobble + 128.0 * t * 0.0020408163265306124 - 3.0, 0, 128);
        state.point_gate = state.base_level * state.base_level / 128;
    } else if (position == 3) {
        // held from the previous frame
    } else if (position <= 5) {
        double d = ticks_since(state, ticks, 4);
        state.base_level = truncate_within(wobble + d * d * 0.002 * 68.0 * 0.002857142857142857 + 128.0 - 3.0, 0, 196);
        state.point_gate = std::max(0, 384 - 2 * state.base_level);
    } else if (position == 6) {
        state.base_level = truncate_within(wobble + 192.0, INT32_MIN, 196);
        state.point_gate = 0;
    } else if (position == 7) {
        double d = ticks_since(state, ticks, 7);
        state.base_level = truncate_within(wobble + 196.0 - 0.4 * d - 3.0, 0, 196);
        state.point_gate = 0;
    } else {
        // Every sync flashes the picture by up to 126 levels for about 50
        // ticks and hides the points meanwhile.
        state.active_points = star_count;
        double e = ticks - state.sync_time;
        int32_t w = truncate_within(126.0 - 0.05 * e * e, 0, 126);
        double s = ticks_since(state, ticks, 8);
        state.base_level = truncate_within(64.0 * s * 0.02857142857142857 + 64.0 * s * 0.014285714285714285 + w,
                                           INT32_MIN, w + 128);
        state.point_gate = std::max(0, state.base_level + 128 - 64 * w);
    }
}

// The cloud's rotation and drift at tick `ticks`: nine factors and a
// translation, kept in single precision.
struct Transform {
    float m[3][3];
    float t[3];
};

Transform cloud_transform(int32_t ticks, int32_t active_points) {
    double T = ticks;
    double k = static_cast<double>(active_points) / star_count;  // twice as fast with all points on
    double a1 = 2.0 * portable::sin(radians(T * 0.0626 * 2.0 * k));
    double a2 = 2.0 * portable::cos(radians(T * 0.1535 * 2.0 * k));
    double a3 = 2.0 * portable::sin(radians(T * 0.0423 * 2.0 * k));
    double s1 = portable::sin(a1), c1 = portable::cos(a1);
    double s2 = portable::sin(a2), c2 = portable::cos(a2);
    double s3 = portable::sin(a3), c3 = portable::cos(a3);
    Transform f;
    f.m[0][0] = static_cast<float>(s1 * s2 * s3 + c1 * c3);
    f.m[0][1] = static_cast<float>(c2 * s3);
    f.m[0][2] = static_cast<float>(s1 * c3 - c1 * s2 * s3);
    f.m[1][0] = static_cast<float>(s1 * s2 * c3 - c1 * s3);
    f.m[1][1] = static_cast<float>(c2 * c3);
    f.m[1][2] = static_cast<float>(-c1 * s2 * c3 - s1 * s3);
    f.m[2][0] = static_cast<float>(-s1 * c2);
    f.m[2][1] = static_cast<float>(s2);
    f.m[2][2] = static_cast<float>(c1 * c2);
    f.t[0] = static_cast<float>(50.0 * portable::sin(radians(T * 0.16713)));
    f.t[1] = static_cast<float>(50.0 * portable::cos(radians(T * 0.17624)));
    f.t[2] = static_cast<float>(50.0 * portable::sin(radians(T * 0.15438)));
    return f;
}

// Adds the sprite's top-left 9x9 into the mask, each sum of 64 or more held at 63.
void stamp_point(uint8_t* mask, int column, int row) {
    const uint8_t* sprite = data.sprite.get();
    uint8_t* out = mask + row * screen_width + column;
    for (int r = 0; r < stamp_size; ++r, out += screen_width, sprite += 10) {
        for (int c = 0; c < stamp_size; ++c) {
            unsigned sum = out[c] + sprite[c];
            out[c] = sum > mask_peak ? mask_peak : static_cast<uint8_t>(sum);
        }
    }
}

void draw_points(int32_t ticks, int32_t active_points) {
    const Transform f = cloud_transform(ticks, active_points);
    const float* p = data.star_points.get();
    for (int i = 0; i < active_points; ++i, p += 3) {
        float x = p[0], y = p[1], z = p[2];
        float depth = f.m[2][0] * x + f.m[2][1] * y + f.m[2][2] * z + f.t[2];
        float scale = depth == 0.0f ? 0.0f : 256.0f / std::fabs(depth);
        float sx = (f.m[0][0] * x + f.m[0][1] * y + f.m[0][2] * z + f.t[0]) * scale + 160.0f;
        float sy = (f.m[1][0] * x + f.m[1][1] * y + f.m[1][2] * z + f.t[1]) * scale + 100.0f;
        // Truncation toward zero puts (-1, 312) on columns 0..311; testing the
        // float first also keeps huge projections near z' = 0 from converting.
        if (!(sx > -1.0f && sx < stamp_limit_x && sy > -1.0f && sy < stamp_limit_y)) continue;
        stamp_point(data.glow_mask.get(), static_cast<int>(sx), static_cast<int>(sy));
    }
}

// Every byte down by one, those at zero kept; the compiler turns the loop into vector code.
void decay_mask(uint8_t* mask) {
    for (int i = 0; i < screen_pixels; ++i) mask[i] = static_cast<uint8_t>(mask[i] - (mask[i] != 0));
}

// Pixel i at level base + offsets[i] (+ more[i]) of colour index picture[i];
// sums above the table's last level show its last level, white. A row at a
// time, the table indices are worked out first, in a loop the compiler turns
// into vector code, and the lookups follow in a loop of their own.
void compose(uint16_t* screen, const uint16_t* table, const uint8_t* picture, int32_t base,
             const uint8_t* offsets, const uint8_t* more) {
    uint16_t index[screen_width];
    for (int row = 0; row < screen_height; ++row) {
        // Levels 0 to 127 are all black (build_level_table): reading every
        // one of them from row 127 gives the same colours from fewer cache lines.
        if (more == nullptr) {
            for (int i = 0; i < screen_width; ++i) {
                const int32_t level = std::clamp(base + offsets[i], last_black_level, last_level);
                index[i] = static_cast<uint16_t>(level << 8 | picture[i]);
            }
        } else {
            for (int i = 0; i < screen_width; ++i) {
                const int32_t level = std::clamp(base + offsets[i] + more[i], last_black_level, last_level);
                index[i] = static_cast<uint16_t>(level << 8 | picture[i]);
            }
            more += screen_width;
        }
        for (int i = 0; i < screen_width; ++i) screen[i] = table[index[i]];
        screen += screen_width;
        picture += screen_width;
        offsets += screen_width;
    }
}

// The run: one FrameState and the glow mask, both dark at the start.
FrameState run_state;

void opening_start(uint16_t* /*screen*/) {
    frame_ticks = 0;
    music_position = 0;
    run_state = FrameState{};
    std::memset(data.glow_mask.get(), 0, screen_pixels);
}

void opening_draw(uint16_t* screen) { draw_opening_frame(run_state, screen); }

bool opening_end_frame() { return music_position >= end_position; }

// Every frame composes the whole screen: only the state and the mask carry.
void opening_save(const uint16_t* /*screen*/, PartState& state) {
    StateWriter out{state};
    out.put(run_state);
    out.put_bytes(data.glow_mask.get(), screen_pixels);
}

bool opening_restore(uint16_t* /*screen*/, const PartState& state) {
    StateReader in{state};
    in.get(run_state);
    in.get_bytes(data.glow_mask.get(), screen_pixels);
    return in.complete();
}

}  // namespace

uint8_t* glow_mask() { return data.glow_mask.get(); }
uint8_t* glow_map() { return data.glow_map.get(); }
uint8_t* picture_a() { return data.picture_a.get(); }
uint8_t* picture_b() { return data.picture_b.get(); }
uint8_t* sprite() { return data.sprite.get(); }
float* star_points() { return data.star_points.get(); }

void blur_mask(uint8_t* mask) {
    // The mask values of at most 63 keep each four-neighbour sum in a byte.
    blur4_groups(mask, nullptr);
}

void draw_opening_frame(FrameState& state, uint16_t* screen) {
    const int32_t ticks = static_cast<int32_t>(frame_ticks.load());
    consume_sync(state, ticks);
    light_rectangle(state);
    const int32_t position = static_cast<int32_t>(music_position.load());
    note_position(state, ticks, position);
    update_levels(state, ticks, position);

    const bool second_picture = position >= second_picture_position;
    const bool flash_view = static_cast<uint32_t>(ticks - state.block_time) < flash_ticks;
    if (state.point_gate > 0 && !flash_view) draw_points(ticks, state.active_points);
    decay_mask(data.glow_mask.get());
    blur_mask(data.glow_mask.get());

    const uint8_t* mask = data.glow_mask.get();
    if (second_picture) {
        compose(screen, data.table_b.get(), data.picture_b.get(), state.base_level, mask, nullptr);
    } else if (flash_view) {
        compose(screen, data.table_a.get(), data.picture_a.get(), state.base_level, mask, nullptr);
    } else if (state.base_level > 128) {
        compose(screen, data.table_a.get(), data.picture_a.get(), state.base_level, data.glow_map.get(), nullptr);
    } else {
        compose(screen, data.table_a.get(), data.picture_a.get(), state.base_level, mask, data.glow_map.get());
    }
}

}  // namespace opening

const DemoPart opening_part = {"opening",
                               opening::opening_init,
                               opening::opening_release,
                               opening::opening_start,
                               opening::opening_draw,
                               opening::opening_end_frame,
                               opening::opening_save,
                               opening::opening_restore};
