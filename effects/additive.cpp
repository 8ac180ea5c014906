// Additive drawing into level buffers: the 2x2-pen line, the clipped blit and
// the 9x9 stamp, each with its own ceiling.
#include "effects/additive.h"

#include <cstdlib>

namespace {

constexpr int buffer_width = 320;
constexpr int buffer_height = 200;
constexpr uint8_t line_ceiling = 63;
constexpr uint8_t stamp_ceiling = 127;

// Byte sum (mod 256) of one pen pixel, then capped at 63.
void add_pen_pixel(uint8_t* destination, int32_t x, int32_t y, uint8_t value) {
    if (x < 0 || x >= buffer_width || y < 0 || y >= buffer_height) return;
    uint8_t& d = destination[y * buffer_width + x];
    d = static_cast<uint8_t>(d + value);
    if (d > line_ceiling) d = line_ceiling;
}

void plot_pen(uint8_t* destination, int32_t x, int32_t y, uint8_t value) {
    add_pen_pixel(destination, x, y, value);
    add_pen_pixel(destination, x + 1, y, value);
    add_pen_pixel(destination, x, y + 1, value);
    add_pen_pixel(destination, x + 1, y + 1, value);
}

// The walk stops at the first step beyond the edge; x = 320 and y = 200 still
// plot the pen, whose pixels there all fall outside.
bool beyond_edge(int32_t x, int32_t y) {
    return x < 0 || x > buffer_width || y < 0 || y > buffer_height;
}

}  // namespace

void add_line_2x2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value,
                  uint8_t* destination) {
    if (x1 < 0 || x1 > buffer_width || y1 < 0 || y1 >= buffer_height) return;
    // Bresenham along the longer axis (x when the two are equal in length,
    // y only when it is strictly longer): the major coordinate steps every
    // pixel, the minor one when the error term says so.
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const bool along_x = std::abs(dx) > std::abs(dy);
    int32_t x = x1;
    int32_t y = y1;
    int32_t& major = along_x ? x : y;
    int32_t& minor = along_x ? y : x;
    const int32_t major_end = along_x ? x2 : y2;
    const int32_t major_delta = along_x ? dx : dy;
    const int32_t minor_delta = along_x ? dy : dx;
    const int32_t major_step = major_delta >= 0 ? 1 : -1;
    const int32_t minor_step = minor_delta >= 0 ? 1 : -1;
    const int32_t major_twice = 2 * std::abs(major_delta);
    const int32_t minor_twice = 2 * std::abs(minor_delta);
    int32_t err = minor_twice - major_twice / 2;
    while (major != major_end) {
        if (beyond_edge(x, y)) return;
        plot_pen(destination, x, y, value);
        if (err >= 0) {
            err -= major_twice;
            minor += minor_step;
        }
        major += major_step;
        err += minor_twice;
    }
}

void add_blit_clipped(uint8_t* destination, const uint8_t* source, int32_t x, int32_t y,
                      int32_t source_x, int32_t source_row, int32_t width, int32_t height,
                      uint8_t limit, int32_t destination_pitch, int32_t source_pitch) {
    if (x <= -width || x >= buffer_width || y <= -height || y >= buffer_height) return;
    if (y >= buffer_height - height) height = buffer_height - y;
    if (x >= buffer_width - width) width = buffer_width - x;
    if (x < 0) {
        source_x -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        source_row -= y;
        height += y;
        y = 0;
    }
    uint8_t* out = destination + y * destination_pitch + x;
    const uint8_t* in = source + source_row * source_pitch + source_x;
    for (int32_t r = 0; r < height; ++r, out += destination_pitch, in += source_pitch) {
        for (int32_t c = 0; c < width; ++c) {
            // The byte sum wraps before it meets the limit.
            uint8_t sum = static_cast<uint8_t>(out[c] + in[c]);
            out[c] = sum >= limit ? limit : sum;
        }
    }
}

void add_stamp_9x9(uint8_t* destination, const uint8_t* sprite, int32_t x, int32_t y) {
    constexpr int stamp_size = 9;
    constexpr int sprite_pitch = 10;
    uint8_t* out = destination + y * buffer_width + x;
    for (int r = 0; r < stamp_size; ++r, out += buffer_width, sprite += sprite_pitch) {
        for (int c = 0; c < stamp_size; ++c) {
            // Summed at full width: a sum above 255 is capped too.
            unsigned sum = out[c] + sprite[c];
            out[c] = sum >= 128 ? stamp_ceiling : static_cast<uint8_t>(sum);
        }
    }
}
