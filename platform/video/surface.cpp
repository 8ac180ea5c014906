// The off-screen RGB565 surface: plain memory that parts draw into, copied to
// the display at update and handed to the frame sink.
#include <new>

#include "platform/video/ptc.h"
#include "platform/video/video_hooks.h"

namespace {

// Far above 320x200; keeps width * height well inside an int.
constexpr int max_surface_side = 4096;

}  // namespace

Surface::Surface(PTC* display, int width, int height, int /*format*/, int, int, int)
    : display_(display), width_(width), height_(height) {
    // A surface that cannot get its memory stays empty; lock then reports it.
    if (width > 0 && height > 0 && width <= max_surface_side && height <= max_surface_side)
        pixels_.reset(new (std::nothrow) uint16_t[static_cast<std::size_t>(width) * height]());
}

Surface::~Surface() = default;

void* Surface::lock(int /*mode*/) { return pixels_.get(); }

int Surface::update() {
    if (display_ == nullptr || pixels_ == nullptr) return 0;
    if (!display_->present(pixels_.get(), width_, height_)) return 0;
    video::deliver_frame(pixels_.get());
    return 1;
}

void Surface::unlock() {}
