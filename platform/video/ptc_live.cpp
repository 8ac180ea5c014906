// The real-time display: an SDL window titled "Quillane's hypedemo" showing
// the 320x200 RGB565 surface through a streaming texture of the same format,
// each pixel a sharp block of whole screen pixels near 4:3 with black bars,
// presented in step with the display's refresh where the renderer offers it.
// The window's own keys: F11 or Alt+Enter for fullscreen on the desktop's
// resolution, F12 for a screenshot beside the executable.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/executable_directory.h"
#include "platform/video/ptc.h"
#include "platform/video/screenshot.h"
#include "platform/video/video_hooks.h"
#include "platform/video/window_events.h"
#include "platform/video/window_layout.h"

namespace {

constexpr const char* window_title = "Quillane's hypedemo";
constexpr int assumed_refresh_hz = 60;  // when the display does not say

// A present that waits longer than this many refresh periods, several times
// in a row, means the driver holds frames back (an occluded window under some
// compositors); presenting without vsync then keeps update within one refresh.
constexpr double slow_present_periods = 1.5;
constexpr int slow_presents_before_vsync_off = 3;

}  // namespace

struct PTC::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool has_frame = false;       // the texture holds a frame to redraw on expose
    bool vsync = false;
    double refresh_seconds = 1.0 / assumed_refresh_hz;
    int slow_presents = 0;
    SDL_ScaleMode scale_mode = SDL_ScaleModeNearest;
    // The frame on screen, for screenshots: the surface itself may already
    // hold half of the next one when a key arrives.
    std::vector<uint16_t> shown_frame;
    std::string screenshot_directory;  // beside the executable
    int next_screenshot = 1;
    bool screenshot_pending = false;   // F12 came before the first frame: take the first one

    bool is_open() const { return window != nullptr; }
    void draw();
    void present_timed();
    void release();
    void toggle_fullscreen();
    void save_screenshot();
};

namespace {

// The one open display, for the event pump (SDL events are global).
PTC::Impl* open_display = nullptr;

SDL_Renderer* create_renderer(SDL_Window* window, bool* vsync) {
    // Hardware with vsync first, then anything with vsync, then anything.
    const Uint32 attempts[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                               SDL_RENDERER_PRESENTVSYNC, 0};
    for (Uint32 flags : attempts) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) {
            SDL_RendererInfo info;
            *vsync = SDL_GetRendererInfo(renderer, &info) == 0 &&
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            return renderer;
        }
    }
    return nullptr;
}

// SDL falls back to drivers that show nothing when no display is reachable.
// They count as a display only when asked for by name (SDL_VIDEODRIVER, as
// headless test runs do); otherwise the show would play to an invisible window.
bool shows_nothing_unasked() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

// The picture in whole blocks that fits the first display's usable area.
video::WindowSize initial_window_size() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {video::mode_width * 3, video::mode_height * 3};
    return video::default_window_size(usable.w, usable.h);
}

double refresh_period(SDL_Window* window) {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
        return 1.0 / mode.refresh_rate;
    return 1.0 / assumed_refresh_hz;
}

}  // namespace

void PTC::Impl::release() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    has_frame = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The texture in whole blocks in the middle of the current output, bars
// black; sharp (nearest) unless the output is too small for 1x1 blocks and
// the picture is shown shrunk.
void PTC::Impl::draw() {
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer, &output_width, &output_height) != 0) return;
    const video::Viewport fit = video::whole_block_viewport(output_width, output_height);
    const SDL_ScaleMode wanted =
        fit.width < width || fit.height < height ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    if (wanted != scale_mode && SDL_SetTextureScaleMode(texture, wanted) == 0) scale_mode = wanted;
    const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    present_timed();
}

void PTC::Impl::present_timed() {
    const Uint64 start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(renderer);
    if (!vsync) return;
    const double seconds =
        static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
    slow_presents = seconds > slow_present_periods * refresh_seconds ? slow_presents + 1 : 0;
    if (slow_presents >= slow_presents_before_vsync_off && SDL_RenderSetVSync(renderer, 0) == 0)
        vsync = false;
}

// Desktop resolution, same picture rules; the show's clock runs on meanwhile.
void PTC::Impl::toggle_fullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (has_frame) draw();
}

// A failed screenshot (read-only or full directory) is told on standard
// error; the show goes on.
void PTC::Impl::save_screenshot() {
    if (!has_frame) {
        screenshot_pending = true;
        return;
    }
    screenshot_pending = false;
    std::string error;
    if (video::save_screenshot(screenshot_directory, shown_frame.data(), next_screenshot, error).empty())
        std::fprintf(stderr, "zandrik: screenshot not saved: %s\n", error.c_str());
}

PTC::PTC() : impl_(std::make_unique<Impl>()) {}

PTC::~PTC() { close(); }

bool PTC::open(int width, int height, int /*format_class*/, int, int, int) {
    close();
    if (width <= 0 || height <= 0) return false;
    // Ctrl+C and friends belong to the terminal guard, not to SDL's event queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (shows_nothing_unasked()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    Impl& d = *impl_;
    d.width = width;
    d.height = height;
    const video::WindowSize size = initial_window_size();
    d.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window != nullptr) d.renderer = create_renderer(d.window, &d.vsync);
    if (d.renderer != nullptr)
        d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB565,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
    if (d.texture == nullptr) {
        d.release();
        return false;
    }
    SDL_SetTextureScaleMode(d.texture, SDL_ScaleModeNearest);
    d.scale_mode = SDL_ScaleModeNearest;
    d.shown_frame.assign(static_cast<std::size_t>(width) * height, 0);
    d.screenshot_directory = console::executable_directory();  // beside the data files
    d.refresh_seconds = refresh_period(d.window);
    d.slow_presents = 0;
    open_display = &d;
    return true;
}

void PTC::close() {
    if (!impl_->is_open()) return;
    if (open_display == impl_.get()) open_display = nullptr;
    impl_->release();
}

bool PTC::is_open() const { return impl_->is_open(); }

bool PTC::present(const uint16_t* pixels, int width, int height) {
    Impl& d = *impl_;
    if (!d.is_open() || width != d.width || height != d.height) return false;
    if (SDL_UpdateTexture(d.texture, nullptr, pixels, width * static_cast<int>(sizeof(uint16_t))) != 0)
        return false;
    d.has_frame = true;
    std::memcpy(d.shown_frame.data(), pixels, d.shown_frame.size() * sizeof(uint16_t));
    if (d.screenshot_pending) d.save_screenshot();
    // A minimised or hidden window shows nothing, and presenting to it may
    // wait without end on some drivers.
    if ((SDL_GetWindowFlags(d.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0) d.draw();
    video::pump_events();
    return true;
}

namespace video {

void pump_events() {
    if (open_display == nullptr) return;
    SDL_Event event;
    while (open_display != nullptr && SDL_PollEvent(&event)) {
        const WindowKey window_key = window_key_for_event(event);
        if (window_key == WindowKey::toggle_fullscreen) open_display->toggle_fullscreen();
        if (window_key == WindowKey::screenshot) open_display->save_screenshot();
        const int scan_code = scan_code_for_event(event);
        if (scan_code >= 0) {
            deliver_key(static_cast<uint8_t>(scan_code));
        } else if (event.type == SDL_WINDOWEVENT && open_display->has_frame &&
                   (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            // Between updates (a part loading) the window still shows the last frame.
            open_display->draw();
        }
    }
}

}  // namespace video
