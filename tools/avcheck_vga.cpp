// Reading the vga look's picture back as the frame it shows: mean light over each block.
#include "tools/avcheck_vga.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/video/vga_look.h"

namespace avcheck {
namespace {

constexpr int mode_width = 320, mode_height = 200;
constexpr double look_gamma = 2.2;  // the look's light to levels (vga_look.h)
constexpr int full_column_samples = 3;  // one mask triad
constexpr int full_row_samples = 6;     // three down each beam line and its gap

}  // namespace

// Works out once which picture pixels stand for each source pixel, so that read only looks them
// up. exact_ is declared first and so is set before the sample counts that depend on it; the
// tables are sized in the body because those counts are declared after them.
VgaBlockReader::VgaBlockReader(int picture_width, int picture_height)
    : exact_(video::vga_strength(picture_height) <= 0),
      column_samples_(exact_ ? 1 : full_column_samples),
      row_samples_(exact_ ? 1 : full_row_samples) {
    columns_.resize(static_cast<std::size_t>(mode_width) * column_samples_);
    rows_.resize(static_cast<std::size_t>(mode_height) * row_samples_);
    for (int x = 0; x < mode_width; ++x) {
        // The middle of the block, rounded down: 1440 pixels wide, column 1 gives 3 * 1440 / 640 =
        // 6, and its three samples are 5, 6 and 7.
        const int centre = (2 * x + 1) * picture_width / (2 * mode_width);
        for (int s = 0; s < column_samples_; ++s)
            columns_[x * column_samples_ + s] =
                std::clamp(centre + s - (column_samples_ - 1) / 2, 0, picture_width - 1);
    }
    for (int y = 0; y < mode_height; ++y) {
        // Edges are rounded down, so blocks meet without gaps. With six samples, a height of 1200
        // gives row 0 the picture rows 0 to 5, one each; 1080 gives a block of 5 and rows 0, 1, 2,
        // 2, 3, 4, one of them counted twice.
        const int top = y * picture_height / mode_height, bottom = (y + 1) * picture_height / mode_height;
        for (int s = 0; s < row_samples_; ++s)
            rows_[y * row_samples_ + s] =
                exact_ ? (2 * y + 1) * picture_height / (2 * mode_height)
                       : std::min(top + (2 * s + 1) * (bottom - top) / (2 * row_samples_), picture_height - 1);
    }
    for (int level = 0; level < 256; ++level) light_[level] = static_cast<float>(std::pow(level / 255.0, look_gamma));
    // Indexed by the square root of light to give dark tones more entries. Indexed by light
    // itself, the first step above black would already be level 6.
    for (int i = 0; i < 4096; ++i) {
        const double light = (i / 4095.0) * (i / 4095.0);
        level_[i] = static_cast<uint8_t>(std::lround(255 * std::pow(light, 1 / look_gamma)));
    }
}

// The pixels must come from a picture of the size given to the constructor, and `frame` must hold
// 64000 values.
void VgaBlockReader::read(const char* pixels, int bytes_per_line, uint16_t* frame) const {
    if (exact_) {
        for (int y = 0; y < mode_height; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(pixels + static_cast<std::ptrdiff_t>(rows_[y]) *
                                                                              bytes_per_line);
            for (int x = 0; x < mode_width; ++x) {
                const uint32_t p = line[columns_[x]];
                // Low bits are cut off, not rounded: 0xFF8040 becomes 31, 32 and 8, packed as
                // 0xFC08.
                frame[y * mode_width + x] =
                    static_cast<uint16_t>(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
            }
        }
        return;
    }
    const float samples = static_cast<float>(column_samples_ * row_samples_);
    const auto encode = [&](float light) {
        // The clamp keeps a sum that rounding pushed past 1 from indexing beyond entry 4095.
        const int i = static_cast<int>(std::sqrt(std::clamp(light, 0.0f, 1.0f)) * 4095 + 0.5f);
        return static_cast<unsigned>(level_[i]);
    };
    for (int y = 0; y < mode_height; ++y)
        for (int x = 0; x < mode_width; ++x) {
            // Averaged as light, not as levels: half white and half black is light 0.5, which
            // encodes to level 186, where a mean of the levels would give about 128.
            float r = 0, g = 0, b = 0;
            for (int sy = 0; sy < row_samples_; ++sy) {
                const auto* line = reinterpret_cast<const uint32_t*>(pixels + static_cast<std::ptrdiff_t>(
                                                                                  rows_[y * row_samples_ + sy]) *
                                                                                  bytes_per_line);
                for (int sx = 0; sx < column_samples_; ++sx) {
                    const uint32_t p = line[columns_[x * column_samples_ + sx]];
                    r += light_[(p >> 16) & 0xFF];
                    g += light_[(p >> 8) & 0xFF];
                    b += light_[p & 0xFF];
                }
            }
            const unsigned lr = encode(r / samples), lg = encode(g / samples), lb = encode(b / samples);
            frame[y * mode_width + x] = static_cast<uint16_t>((lr >> 3) << 11 | (lg >> 2) << 5 | (lb >> 3));
        }
}

}  // namespace avcheck
