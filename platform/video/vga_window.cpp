// The window's vga look: the look at the window's size, then packed for the presenter.
#include "platform/video/vga_window.h"

#include <algorithm>
#include <thread>

#include "platform/video/vga_look.h"
#include "platform/video/vector_clones.h"

namespace video {

// Draws a frame in the vga look at the window's size and packs it into 32-bit pixels, sharing the
// output rows among threads. One look per band is kept until the size changes; the first also
// holds the frame's prepared light, which every band reads. Rows pass through an 8-bit RGB buffer
// shared by the bands, each writing its own rows.
ZANDRIK_VECTOR_CLONES
void pack_rgb_pixels(const PixelPacking& packing,
                                                                       const uint8_t* rgb, uint32_t* to,
                                                                       std::size_t count) {
    const int red = packing.shifts.red, green = packing.shifts.green, blue = packing.shifts.blue;
    for (std::size_t i = 0; i < count; ++i)
        to[i] = uint32_t{rgb[3 * i]} << red | uint32_t{rgb[3 * i + 1]} << green | uint32_t{rgb[3 * i + 2]} << blue |
                packing.opaque;
}

VgaWindow::VgaWindow() = default;
VgaWindow::~VgaWindow() = default;

int vga_bands(int lines, unsigned cores) {
    constexpr int lines_a_band = 270;
    const int wanted = (lines + lines_a_band - 1) / lines_a_band;
    // Half the cores is the cap, and the inner max keeps it at 1 when the core count is 0
    // (unknown) or 1. 1440 lines want 6 bands, but 8 cores allow 4.
    return std::clamp(wanted, 1, std::max(1, static_cast<int>(cores / 2)));
}

void VgaWindow::draw(const uint16_t* frame, int width, int height, const PixelPacking& packing, uint32_t* to,
                     std::size_t stride) {
    if (width <= 0 || height <= 0) return;
    if (looks_.empty() || width != width_ || height != height_) {
        looks_.clear();
        looks_.push_back(std::make_unique<VgaLook>(width, height));
        const int bands = vga_bands(looks_[0]->picture().height, std::thread::hardware_concurrency());
        while (static_cast<int>(looks_.size()) < bands) looks_.push_back(std::make_unique<VgaLook>(width, height));
        width_ = width;
        height_ = height;
        rgb_.assign(static_cast<std::size_t>(width) * height * 3, 0);
    }
    // The first look reads the frame once; each band then draws its rows
    // from it, packing each row while it is still in the cache.
    looks_[0]->prepare(frame);
    const int bands = static_cast<int>(looks_.size());
    const std::size_t row = static_cast<std::size_t>(width);
    const auto draw_band = [&](int band) {
        // Each band ends where the next begins, so no row is missed or drawn twice: 1000 rows in 3
        // bands split at 333 and 666.
        const int first = height * band / bands, end = height * (band + 1) / bands;
        VgaLook& look = *looks_[static_cast<std::size_t>(band)];
        for (int y = first; y < end; ++y) {
            look.draw_prepared_rows(*looks_[0], frame, rgb_.data(), y, y + 1);
            pack_rgb_pixels(packing, rgb_.data() + y * row * 3, to + y * stride, row);
        }
    };
    std::vector<std::thread> others;
    for (int band = 1; band < bands; ++band) others.emplace_back(draw_band, band);
    draw_band(0);
    // The threads use this call's locals by reference, so all must end before it returns.
    for (std::thread& other : others) other.join();
}

// An empty rectangle until a draw with a positive size has made the looks.
Viewport VgaWindow::picture() const { return looks_.empty() ? Viewport{0, 0, 0, 0} : looks_[0]->picture(); }

}  // namespace video
