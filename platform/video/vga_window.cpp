// The window's vga look: the look at the window's size, then packed for the presenter.
#include "platform/video/vga_window.h"

#include "platform/video/vga_look.h"
#include "platform/video/vector_clones.h"

namespace video {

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

void VgaWindow::draw(const uint16_t* frame, int width, int height, const PixelPacking& packing, uint32_t* to,
                     std::size_t stride) {
    if (width <= 0 || height <= 0) return;
    if (look_ == nullptr || width != width_ || height != height_) {
        look_ = std::make_unique<VgaLook>(width, height);
        width_ = width;
        height_ = height;
        rgb_.assign(static_cast<std::size_t>(width) * height * 3, 0);
    }
    look_->draw(frame, rgb_.data());
    const std::size_t row = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) pack_rgb_pixels(packing, rgb_.data() + y * row * 3, to + y * stride, row);
}

Viewport VgaWindow::picture() const { return look_ != nullptr ? look_->picture() : Viewport{0, 0, 0, 0}; }

}  // namespace video
