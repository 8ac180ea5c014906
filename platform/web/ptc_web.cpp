// The browser's display: the page's canvas. Opening shows the canvas in
// place of the console, every present hands the RGB565 frame to the page as
// it is (the page uploads it as a texture), and
// closing brings the console back, as the PC went back to text mode. How
// the canvas is scaled to the window (exact 4:3, sharp) is the page's work.
#include <cstdint>

#include "platform/video/ptc.h"
#include "platform/video/video_hooks.h"
#include "platform/web/page.h"

struct PTC::Impl {
    bool open = false;
    int width = 0, height = 0;
};

PTC::PTC() : impl_(std::make_unique<Impl>()) {}

PTC::~PTC() { close(); }

bool PTC::open(int width, int height, int /*format_class*/, int, int, int) {
    close();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    impl_->width = width;
    impl_->height = height;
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
    page::canvas_present(pixels, width, height);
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
