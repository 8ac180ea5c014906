// Offset-table mapping and the three table builders. The builders run once in
// a part's init (floating point, double precision); the mapper is the
// per-pixel loop of three parts.
#include "effects/offset_table.h"

#include <cmath>
#include <cstring>

#include "engine/math.h"
#include "engine/portable_math.h"

namespace {

constexpr int table_width = 320;
constexpr int table_height = 200;

// Angle code of table point (x, y): 256 codes per turn, measured at
// (x + 1, y + 1) with code 0 straight down; low 8 bits of the truncation.
uint8_t angle_code(int x, int y) {
    double angle = portable::atan2(static_cast<double>(x + 1), static_cast<double>(y + 1));
    return static_cast<uint8_t>(static_cast<int32_t>(angle * 256.0 * reciprocal_engine_pi * 0.5));
}

double radius_at(int x, int y) {
    return std::sqrt(static_cast<double>(x * x + y * y));
}

// Depth code trunc(4000 / radius) mod 256; the centre's infinite quotient stores 0.
uint8_t depth_code(int x, int y) {
    double radius = radius_at(x, y);
    if (radius == 0.0) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(4000.0 / radius));
}

uint8_t radius_code(int x, int y) {
    return static_cast<uint8_t>(static_cast<int32_t>(radius_at(x, y)));
}

template <typename HighByte>
void build_polar_table(OffsetTable& table, HighByte high_byte) {
    for (int r = 0; r < table_height; ++r) {
        for (int c = 0; c < table_width; ++c) {
            int x = c - table_width / 2;
            int y = r - table_height / 2;
            table.entries[r * table_width + c] =
                static_cast<uint16_t>(high_byte(x, y) << 8 | angle_code(x, y));
        }
    }
}

// One wrap pass of a rotozoom coordinate pair; the thresholds are 199 and
// 319 (not 200 and 320), every adjustment a single-precision addition.
void wrap_once(float& u, float& v) {
    if (v < 0.0f) v += 200.0f;
    if (v > 199.0f) v -= 200.0f;
    if (u < 0.0f) u += 320.0f;
    if (u > 319.0f) u -= 320.0f;
}

}  // namespace

void map_offset_table(const OffsetTable& table, const uint8_t* source, uint8_t* destination,
                      uint32_t offset) {
    // Two entries per 32-bit read (first pixel in the low half), four pixels
    // per 32-bit write: 16000 steps.
    const uint8_t* base = source + offset;
    const uint16_t* entries = table.entries;
    for (int i = 0; i < offset_table_entries; i += 4) {
        uint32_t first;
        uint32_t second;
        std::memcpy(&first, entries + i, 4);
        std::memcpy(&second, entries + i + 2, 4);
        uint32_t pixels = uint32_t{base[first & 0xFFFF]} | uint32_t{base[first >> 16]} << 8 |
                          uint32_t{base[second & 0xFFFF]} << 16 | uint32_t{base[second >> 16]} << 24;
        std::memcpy(destination + i, &pixels, 4);
    }
}

void build_polar_depth_table(OffsetTable& table) {
    build_polar_table(table, depth_code);
}

void build_polar_radius_table(OffsetTable& table) {
    build_polar_table(table, radius_code);
}

void build_rotozoom_table(OffsetTable& table, float scale, float angle_degrees) {
    double angle = radians(angle_degrees);
    float sine = static_cast<float>(portable::sin(angle) * scale);
    float cosine = static_cast<float>(portable::cos(angle) * scale);
    for (int r = 0; r < table_height; ++r) {
        for (int c = 0; c < table_width; ++c) {
            double x = c - table_width / 2;
            double y = r - table_height / 2;
            float u = static_cast<float>(x * cosine - y * sine + 160.0);
            float v = static_cast<float>(x * sine + y * cosine + 100.0);
            wrap_once(u, v);
            wrap_once(u, v);
            // Two passes wrap any coordinate of the show's scales into range, or
            // leave it negative. A coordinate that needed a third wrap (beyond
            // 599 or 959, scales above about 2.6) can still sit in (199, 200) or
            // (319, 320) and would round onto row 200 or column 320, outside
            // the image: those count as outside too.
            uint16_t entry = 0;
            if (u >= 0.0f && u <= 319.0f && v >= 0.0f && v <= 199.0f) {
                entry = static_cast<uint16_t>(static_cast<int32_t>(v + 0.5) * table_width +
                                              static_cast<int32_t>(u + 0.5));
            }
            table.entries[r * table_width + c] = entry;
        }
    }
}
