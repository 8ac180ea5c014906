// RGB pictures of RGB565 frames: the colour widening, nearest-neighbour
// scaling and a PNG writer shared by the window's screenshots and the
// capture tool's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/window_layout.h"

namespace video {

struct Rgb {
    uint8_t r, g, b;
};

// Each channel widened to 8 bits by repeating its top bits, so 0 stays 0 and
// full stays 255 (RGB565 white is 255, 255, 255).
inline Rgb widen_rgb565(uint16_t p) {
    const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

// An 8-bit RGB picture, rows top to bottom without gaps.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Draws a source_width x source_height RGB565 frame into `target` at `place`,
// nearest neighbour: output pixel (x, y) shows the source pixel under its
// centre, ((x + 0.5) * source_width / place.width) and likewise down, so
// whole-number ratios give blocks of equal size. `place` must lie inside the
// image; nothing outside it is touched.
void draw_scaled(const uint16_t* frame, int source_width, int source_height, RgbImage& target,
                 const Viewport& place);

// The 320x200 frame as a width x height picture filled edge to edge.
RgbImage scale_frame(const uint16_t* frame, int width, int height);

// Writes the picture as an 8-bit RGB PNG; false with "path: reason" in `error`.
// `fast` trades size for speed (a capture writes tens of thousands of frames).
bool write_png(const std::string& path, const RgbImage& image, bool fast, std::string& error);

}  // namespace video
