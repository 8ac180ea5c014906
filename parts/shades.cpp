// The shades part: the twisting polar texture under the scrolling light
// strip. All per-pixel trigonometry is in the twist table, built at init;
// a frame is one table mapping and one lighting pass. Ends at position 31.
#include "parts/shades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "effects/offset_table.h"
#include "engine/math.h"
#include "engine/portable_math.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/timing.h"

namespace shades {
namespace {

constexpr int texture_bytes = 65536;                   // 256x256, kept twice in a row
constexpr int strip_bytes = strip_width * strip_rows;
constexpr int last_level = level_count - 1;


// Everything init allocates.
struct ShadesData {
    std::unique_ptr<OffsetTable> twist_table;
    std::unique_ptr<uint8_t[]> palette;       // 768 bytes, 6-bit, of "wogtex2.pcx"
    std::unique_ptr<uint16_t[]> level_table;  // 64 levels x 256 colours
    std::unique_ptr<uint8_t[]> texture;       // "wogtex2.pcx" twice in a row
    std::unique_ptr<uint8_t[]> light_strip;   // "shades.pcx": 320 x 1000 brightness values
    std::unique_ptr<uint8_t[]> texels;        // 320x200, the mapped texture
    uint8_t widths[screen_height];
};

ShadesData data;

void shades_init() {
    data.twist_table = std::make_unique<OffsetTable>();
    build_twist_table(*data.twist_table);
    data.palette.reset(new uint8_t[768]);
    data.level_table.reset(new uint16_t[level_count * 256]);
    data.texture.reset(new uint8_t[2 * texture_bytes]);
    data.light_strip.reset(new uint8_t[strip_bytes]);
    data.texels.reset(new uint8_t[screen_pixels]);
    load_pcx(archive_file_name, data.light_strip.get(), nullptr, strip_bytes,
             find_file_offset("shades.pcx"), find_file_size("shades.pcx"));
    load_pcx(archive_file_name, data.texture.get(), data.palette.get(), texture_bytes,
             find_file_offset("wogtex2.pcx"), find_file_size("wogtex2.pcx"));
    std::memcpy(data.texture.get() + texture_bytes, data.texture.get(), texture_bytes);
    make_fade_table(data.level_table.get(), data.palette.get(), level_count / 2, level_count / 2);
    build_row_widths(data.widths);
}

void shades_start(uint16_t* /*screen*/) { frame_ticks = 0; }

void shades_draw(uint16_t* screen) { draw_shades_frame(screen, frame_ticks); }

bool shades_end_frame() { return music_position >= end_position; }

// A frame is made from the tick alone: nothing carries.
void shades_save(const uint16_t* /*screen*/, PartState& /*state*/) {}

bool shades_restore(uint16_t* /*screen*/, const PartState& state) { return state.empty(); }

void shades_release() { data = ShadesData{}; }

}  // namespace

void build_twist_table(OffsetTable& table) {
    for (int r = 0; r < screen_height; ++r) {
        for (int c = 0; c < screen_width; ++c) {
            const int x = c - screen_width / 2;
            const int y = r - screen_height / 2;
            // The wobbles use the row and column numbers, not x and y; each
            // shifts its code by at most 4 either way.
            const double angle = portable::atan2(static_cast<double>(x + 1), static_cast<double>(y + 1)) *
                                 256.0 * reciprocal_engine_pi * 0.5;
            const double angle_wobble = 4.0 * portable::sin(radians(2.2 * c * portable::cos(radians(0.6 * r))));
            const double radius = std::sqrt(static_cast<double>(x * x + y * y));
            const double radius_wobble = 4.0 * portable::cos(radians(2.4 * r * portable::sin(radians(0.7 * c))));
            const uint8_t low = static_cast<uint8_t>(static_cast<int32_t>(angle_wobble + angle));
            const uint8_t high = static_cast<uint8_t>(static_cast<int32_t>(radius_wobble + radius));
            table.entries[r * screen_width + c] = static_cast<uint16_t>(high << 8 | low);
        }
    }
}

void build_row_widths(uint8_t widths[200]) {
    for (int k = 0; k < screen_height; ++k) {
        const int y = k - screen_height / 2;
        widths[k] = static_cast<uint8_t>(160 - (y * y) / 160);
    }
}

void apply_light_strip(uint16_t* frame, const uint8_t* texels, const uint8_t* strip,
                       const uint16_t* level_table, const uint8_t* widths, int bias) {
    // The level row each strip value picks, worked out once per call.
    const uint16_t* level_rows[256];
    for (int value = 0; value < 256; ++value)
        level_rows[value] = level_table + std::min(bias + value, last_level) * 256;
    for (int k = 0; k < screen_height; ++k) {
        const int w = widths[k];
        // 2w / 320 in 16.16, with the constants in single precision.
        const uint32_t step = static_cast<uint32_t>(static_cast<float>(2 * w) * 0.003125f * 65536.0f);
        uint32_t sx = static_cast<uint32_t>(160 - w) << 16;
        const uint8_t* strip_row = strip + k * strip_width;
        const uint8_t* texel_row = texels + k * screen_width;
        uint16_t* out = frame + k * screen_width;
        for (int j = 0; j < screen_width; ++j) {
            out[j] = level_rows[strip_row[sx >> 16]][texel_row[j]];
            sx += step;
        }
    }
}

int strip_row_at(uint32_t ticks) {
    const int64_t s = static_cast<int64_t>(0.5 * ticks);
    return s > last_strip_start ? 0 : static_cast<int>(s);
}

uint32_t texture_offset_at(uint32_t ticks) {
    const double t = ticks;
    const int64_t u = static_cast<int64_t>(t * (0.5 + 0.5 * portable::cos(radians(t))));
    const int64_t v = static_cast<int64_t>(portable::cos(radians(0.03267 * t)) * 256.0 * 15.0 + 4096.0);
    return static_cast<uint32_t>((u + 256 * std::abs(v)) % 65536);
}

void draw_shades_frame(uint16_t* frame, uint32_t ticks) {
    map_offset_table(*data.twist_table, data.texture.get(), data.texels.get(), texture_offset_at(ticks));
    apply_light_strip(frame, data.texels.get(), data.light_strip.get() + strip_row_at(ticks) * strip_width,
                      data.level_table.get(), data.widths, strip_bias);
}

}  // namespace shades

const DemoPart shades_part = {"shades",
                              shades::shades_init,
                              shades::shades_release,
                              shades::shades_start,
                              shades::shades_draw,
                              shades::shades_end_frame,
                              shades::shades_save,
                              shades::shades_restore};
