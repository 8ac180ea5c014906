// The browser's display: the page's canvas. Opening shows the canvas in
// place of the console, every present hands the frame to it as RGBA, and
// closing brings the console back, as the PC went back to text mode. How
// the canvas is scaled to the window (exact 4:3, sharp) is the page's work.
#include <cstdint>
#include <vector>

#include "platform/video/ptc.h"
#include "platform/video/video_hooks.h"
#include "platform/web/page.h"

namespace {

// RGB565 widened to 8 bits a channel by repeating the top bits, so white
// stays white, with full alpha.
void to_rgba(const uint16_t* pixels, std::size_t count, uint8_t* rgba) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t p = pixels[i];
        const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        rgba[4 * i + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgba[4 * i + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgba[4 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        rgba[4 * i + 3] = 0xFF;
    }
}

}  // namespace

struct PTC::Impl {
    bool open = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

PTC::PTC() : impl_(std::make_unique<Impl>()) {}

PTC::~PTC() { close(); }

bool PTC::open(int width, int height, int /*format_class*/, int, int, int) {
    close();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    impl_->width = width;
    impl_->height = height;
    impl_->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    page::canvas_open();
    impl_->open = true;
    return true;
}

void PTC::close() {
    if (!impl_->open) return;
    impl_->open = false;
    page::canvas_close();
}

bool PTC::is_open() const { return impl_->open; }

bool PTC::present(const uint16_t* pixels, int width, int height) {
    Impl& d = *impl_;
    if (!d.open || width != d.width || height != d.height) return false;
    to_rgba(pixels, static_cast<std::size_t>(width) * height, d.rgba.data());
    page::canvas_present(d.rgba.data(), width, height);
    return true;
}

namespace video {

std::chrono::microseconds last_present_time() { return std::chrono::microseconds(0); }
void present_next_at_once() {}
bool display_busy() { return false; }

// Keys reach the page's listeners; here they are handed to the show.
void pump_events() {
    for (int code = page::next_key(); code >= 0; code = page::next_key()) deliver_key(static_cast<uint8_t>(code));
}

}  // namespace video
