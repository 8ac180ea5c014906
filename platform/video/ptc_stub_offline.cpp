// Temporary: a display that accepts everything, until the real backends land.
#include "platform/video/ptc.h"
// Keeps just an open flag and a pixel buffer: update reports success without showing the frame or
// passing it on, and key hooks and frame sinks are dropped.
struct PTC::Impl { bool open = false; };
PTC::PTC() : impl_(std::make_unique<Impl>()) {}
PTC::~PTC() = default;
bool PTC::open(int, int, int, int, int, int) { impl_->open = true; return true; }
void PTC::close() { impl_->open = false; }
bool PTC::is_open() const { return impl_->open; }
// The trailing () zeroes the pixels, so a surface starts black.
Surface::Surface(PTC* display, int width, int height, int, int, int, int)
    : display_(display), width_(width), height_(height), pixels_(new uint16_t[width * height]()) {}
Surface::~Surface() = default;
void* Surface::lock(int) { return pixels_.get(); }
int Surface::update() { return 1; }
void Surface::unlock() {}
namespace video {
void set_key_hook(KeyHook) {}
void pump_events() {}
void set_frame_sink(FrameSink) {}
}
