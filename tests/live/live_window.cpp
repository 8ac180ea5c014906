// The window tests' in-process display on the private X server.
// gtest first: X11's headers define macros (None, Bool) its own would trip on.
#include <gtest/gtest.h>

#include "tests/live/live_window.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/video/video_hooks.h"

namespace live_test {

namespace {

using namespace std::chrono_literals;

// Counts the zero bits below a colour mask's lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. The
// test for a zero mask ends the loop, which would otherwise never meet a set bit.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

double light_of(uint8_t level) { return std::pow(level / 255.0, 2.2); }

// Averages light, not levels: half black and half white pixels give 0.5, while a flat level of 128
// gives about 0.22. The picture must lie inside the grab, since at() checks no bounds, and must
// not be empty, as its area is the divisor.
double mean_light(const WindowGrab& grab, const video::Viewport& picture) {
    double sum = 0;
    for (int y = picture.y; y < picture.y + picture.height; ++y)
        for (int x = picture.x; x < picture.x + picture.width; ++x)
            for (int c = 0; c < 3; ++c) sum += light_of(grab.at(x, y)[c]);
    return sum / (3.0 * picture.width * picture.height);
}

void keep_ppm(const WindowGrab& grab, const char* setting, const std::string& name) {
    const char* directory = std::getenv(setting);
    if (directory == nullptr) return;
    std::ofstream out(std::string(directory) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << grab.width << " " << grab.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(grab.rgb.data()), static_cast<std::streamsize>(grab.rgb.size()));
}

LiveWindow::LiveWindow(const program_test::XDisplay& screen, video::Renderer renderer, video::Scaling scaling, bool overlay)
    : previous_settings_(video::display_settings()) {
    setenv("DISPLAY", screen.name().c_str(), 1);
    video::DisplaySettings settings;
    settings.scaling = scaling;
    settings.present = video::PresentMode::every_tick;
    settings.renderer = renderer;
    settings.overlay = overlay;
    video::set_display_settings(settings);
    open_ = display_.open(320, 200, 0, -1, -1, -1);
    if (!open_) return;
    // SDL numbers its windows from 1, so the first id that answers is taken as the display's
    // window.
    for (Uint32 id = 1; id < 10000 && sdl_window_ == nullptr; ++id) sdl_window_ = SDL_GetWindowFromID(id);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in first and fails without it.
    SDL_VERSION(&info.version);
    if (sdl_window_ == nullptr || !SDL_GetWindowWMInfo(sdl_window_, &info) || info.subsystem != SDL_SYSWM_X11) {
        open_ = false;
        return;
    }
    x_display_ = info.info.x11.display;
    x_window_ = info.info.x11.window;
}

LiveWindow::~LiveWindow() {
    display_.close();
    video::set_display_settings(previous_settings_);
}

// Window changes reach the X server asynchronously, so this polls for up to about three seconds
// until SDL and the server both report the new size and the server has the window at 0, 0.
bool LiveWindow::resize(int width, int height) {
    SDL_SetWindowPosition(sdl_window_, 0, 0);
    SDL_SetWindowSize(sdl_window_, width, height);
    for (int attempt = 0; attempt < 300; ++attempt) {
        video::pump_events();
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(sdl_window_, &w, &h);
        XWindowAttributes attributes;
        if (w == width && h == height && XGetWindowAttributes(x_display_, x_window_, &attributes) != 0 &&
            attributes.width == width && attributes.height == height && attributes.x == 0 && attributes.y == 0)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void LiveWindow::present(const std::vector<uint16_t>& frame) {
    wait_until_idle();
    video::pump_events();
    EXPECT_TRUE(display_.present(frame.data(), 320, 200));
    // Waits again so that a grab right after this call does not read the window while the picture
    // is still on its way.
    wait_until_idle();
}

// Gives up silently after 2000 waits of 1 ms, so returning does not prove the display is idle.
void LiveWindow::wait_until_idle() {
    for (int attempt = 0; attempt < 2000 && video::display_busy(); ++attempt) std::this_thread::sleep_for(1ms);
}

// On failure the grab comes back with zero size and no pixels. XGetImage needs the window viewable
// and wholly on the screen, which the move to the top-left in resize helps to ensure.
WindowGrab LiveWindow::grab() {
    WindowGrab grab;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x_display_, x_window_, &attributes) == 0) return grab;
    XImage* image = XGetImage(x_display_, x_window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return grab;
    grab.width = attributes.width;
    grab.height = attributes.height;
    // The channel order comes from the image's masks: with red at 0xFF0000, green at 0xFF00 and
    // blue at 0xFF, pixel 0x336699 is stored as 0x33, 0x66, 0x99.
    const int r = shift_of(image->red_mask), g = shift_of(image->green_mask), b = shift_of(image->blue_mask);
    grab.rgb.reserve(static_cast<std::size_t>(grab.width) * grab.height * 3);
    for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            for (const int shift : {r, g, b}) grab.rgb.push_back(static_cast<uint8_t>(p >> shift & 0xFF));
        }
    XDestroyImage(image);
    return grab;
}

}  // namespace live_test
