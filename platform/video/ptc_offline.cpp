// The offline display: no window. Opening always succeeds, and every update
// only hands the frame to the sink (Surface::update does that). It has no
// window to show an overlay over.
#include "platform/video/overlay.h"
#include "platform/video/ptc.h"

struct PTC::Impl {
    bool open = false;
};

PTC::PTC() : impl_(std::make_unique<Impl>()) {}

PTC::~PTC() = default;

bool PTC::open(int, int, int, int, int, int) {
    impl_->open = true;
    return true;
}

void PTC::close() { impl_->open = false; }

bool PTC::is_open() const { return impl_->open; }

bool PTC::present(const uint16_t*, int, int) { return impl_->open; }

namespace video {

void pump_events() {}

}  // namespace video

namespace video {

std::chrono::microseconds last_present_time() { return std::chrono::microseconds(0); }
void present_next_at_once() {}
bool display_busy() { return false; }
bool overlay_enabled() { return false; }
void show_overlay(const std::vector<std::string>&, std::chrono::milliseconds) {}
void refresh_overlay() {}

}  // namespace video
