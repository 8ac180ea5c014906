// The demo's display opened in-process on a private X server (x_display.h),
// as the window tests drive it: settings of their own, the window placed
// and sized at the screen's top-left, frames presented once the presenter
// can take them, and the window's pixels read back through SDL's own X
// connection, where a round trip has the server done with what was drawn.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/ptc.h"
#include "platform/video/window_layout.h"
#include "tests/support/x_display.h"

namespace live_test {

// A window's pixels: 8-bit R, G, B, row after row.
struct WindowGrab {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// A channel's level (0..255) as light, at gamma 2.2.
double light_of(uint8_t level);
// The mean light of the grab's pixels inside `picture`, each channel decoded from its level.
double mean_light(const WindowGrab& grab, const video::Viewport& picture);
// The grab as NAME.ppm in the directory the environment variable `setting`
// names, for looking at; nothing when it is not set.
void keep_ppm(const WindowGrab& grab, const char* setting, const std::string& name);

class LiveWindow {
public:
    // Every changed frame drawn at once (PresentMode::every_tick).
    LiveWindow(const program_test::XDisplay& screen, video::Renderer renderer, video::Scaling scaling, bool overlay);
    ~LiveWindow();  // closes the display, puts the settings back
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    bool open() const { return open_; }
    PTC& display() { return display_; }

    // The window at the top-left of the screen at this size, drawn there.
    bool resize(int width, int height);
    // Presents the frame, as an update does, once the server has taken the
    // last one in (a presenter that is behind leaves an update out).
    void present(const std::vector<uint16_t>& frame);
    static void wait_until_idle();

    WindowGrab grab();

private:
    const video::DisplaySettings previous_settings_;
    PTC display_;
    bool open_ = false;
    SDL_Window* sdl_window_ = nullptr;
    Display* x_display_ = nullptr;
    ::Window x_window_ = 0;
};

}  // namespace live_test
