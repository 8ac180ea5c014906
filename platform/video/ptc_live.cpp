// The real-time display: an SDL window titled "Quillane's hypedemo" showing
// the 320x200 RGB565 surface, by default at exact 4:3 ("sharp 4:3":
// pre-scaled by whole pixels to at least the picture's size, then filtered
// linearly down to the 4:3 rectangle), in whole blocks near 4:3, or with the
// vga look drawn on the CPU at the window's size; black bars around it
// (display_settings.h). A presenter draws it (presenter.h):
// SDL's renderer, or XRender when SDL's GL is a software rasteriser on X11,
// whose two scaling passes would cost the CPU far more than the X server's.
//
// Presentation is paced from the show's clock: each update comes at a tick;
// in vsync mode an update presents only when the display's refresh it falls
// in has no picture yet, so a 60 Hz display gets the newest tick once per
// refresh, 1 or 2 ticks apart in an even 6:7 cadence, whether or not the
// driver's vsync blocks; in 70 Hz mode every update presents at once.
//
// The window's own keys: F11 or Alt+Enter for fullscreen on the desktop's
// resolution, F12 for a screenshot beside the executable.
//
// The on-screen display (overlay.h) is drawn over the window at each draw
// while it shows, never into the frame: the surface, the frame sink and the
// screenshots (the frame kept in shown_frame) never see it. A draw is due
// when it appears, changes or times out, even for a frame already on screen.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/library_noise.h"
#include "platform/console/user_folders.h"
#include "platform/video/display_settings.h"
#include "platform/video/overlay.h"
#include "platform/video/overlay_image.h"
#include "platform/video/presenter.h"
#include "platform/video/ptc.h"
#include "platform/video/screenshot.h"
#include "platform/video/video_hooks.h"
#include "platform/video/window_events.h"
#include "platform/video/window_manager.h"
#include "platform/video/window_layout.h"

namespace {

constexpr const char* window_title = "Quillane's hypedemo";
constexpr int assumed_refresh_hz = 60;  // when the display does not say

}  // namespace

struct PTC::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<video::Presenter> presenter;
    video::DisplaySettings settings;
    bool fullscreen = false;           // what the window was last asked to be
    bool covers_screen = false;        // fullscreen done by hand, without a window manager
    SDL_Rect windowed{0, 0, 0, 0};     // the window's place before that
    int width = 0, height = 0;
    bool has_frame = false;       // the presenter holds a frame to redraw on expose
    double refresh_seconds = 1.0 / assumed_refresh_hz;
    double slot_origin = 0;            // seconds: refreshes counted from here when they do not
    int64_t last_slot = -1;            // the refresh that has its picture
    // The frame on screen, for screenshots: the surface itself may already
    // hold half of the next one when a key arrives.
    std::vector<uint16_t> shown_frame;
    std::string screenshot_directory;  // beside the executable
    int next_screenshot = 1;
    bool screenshot_pending = false;   // F12 came before the first frame: take the first one
    video::Overlay overlay;            // the on-screen display over the picture

    bool is_open() const { return window != nullptr; }
    bool shows_nothing() const { return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0; }
    void draw();
    bool due_for_present();
    void release();
    void toggle_fullscreen();
    void save_screenshot();
};

namespace {

// The one open display, for the event pump (SDL events are global).
PTC::Impl* open_display = nullptr;

std::chrono::microseconds present_time{0};  // of the last update; zero when it presented nothing
bool next_at_once = false;                  // present_next_at_once was asked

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

// One line on standard error beside the demo's own error line.
void hint_no_display() {
    const char* x11 = std::getenv("DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && std::getenv("WAYLAND_DISPLAY") == nullptr)
        std::fprintf(stderr, "zandrik: no display (set DISPLAY or run under xvfb-run)\n");
    else
        std::fprintf(stderr, "zandrik: cannot open a window on display %s (%s)\n", x11 != nullptr ? x11 : "",
                     SDL_GetError());
}

// The picture that fits the first display's usable area, as it is scaled.
video::WindowSize initial_window_size(video::Scaling scaling) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {video::mode_width * 3, video::mode_height * 3};
    return video::default_window_size(usable.w, usable.h, scaling);
}

double now_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

double refresh_period(SDL_Window* window) {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
        return 1.0 / mode.refresh_rate;
    return 1.0 / assumed_refresh_hz;
}

// The presenter the settings ask for. By default SDL's renderer, unless it
// draws in software on X11 and XRender can take over (not when the vga look's
// GL shader is asked for: only SDL's renderer has it); forced to x11,
// XRender without SDL's renderer ever made, or SDL's when XRender cannot be had.
std::unique_ptr<video::Presenter> open_presenter(SDL_Window* window, int width, int height,
                                                 const video::DisplaySettings& settings, double refresh_seconds) {
    const bool want_vsync = settings.present == video::PresentMode::vsync;
    const char* why_not = "";
    if (settings.renderer == video::Renderer::x11) {
        if (auto presenter = video::make_xrender_presenter(window, width, height, &why_not)) return presenter;
        std::fprintf(stderr, "zandrik: no XRender presentation (%s); SDL's renderer draws\n", why_not);
    }
    bool software = false;
    auto presenter = video::make_sdl_presenter(window, width, height, want_vsync, refresh_seconds, &software);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (presenter == nullptr || !software || settings.renderer != video::Renderer::automatic ||
        settings.vga_shader == video::VgaShader::gl || driver == nullptr || std::strcmp(driver, "x11") != 0)
        return presenter;
    if (auto xrender = video::make_xrender_presenter(window, width, height, &why_not)) return xrender;
    return presenter;
}

}  // namespace

// The last frame, and the overlay over it while it shows.
void PTC::Impl::draw() {
    const auto now = video::Overlay::Clock::now();
    presenter->draw(settings.scaling, overlay.showing(now) ? &overlay : nullptr);
    overlay.drawn(now);
}

void PTC::Impl::release() {
    overlay.clear();
    presenter.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    has_frame = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// In vsync mode, whether this update's refresh still lacks a picture.
bool PTC::Impl::due_for_present() {
    if (settings.present == video::PresentMode::every_tick || presenter->waits_for_refresh()) return true;
    const int64_t slot = static_cast<int64_t>((now_seconds() - slot_origin) / refresh_seconds);
    const bool at_once = next_at_once;
    next_at_once = false;
    if (slot == last_slot && !at_once) return false;
    last_slot = slot;
    return true;
}

// Desktop resolution, same picture rules; the show's clock runs on meanwhile.
// The toggle follows what was last asked, not the window's flags. Without a
// window manager X grants no fullscreen request (while SDL's flag would say
// fullscreen), so the window covers its display itself, borderless.
void PTC::Impl::toggle_fullscreen() {
    fullscreen = !fullscreen;
    SDL_Rect display;
    if (fullscreen && !video::window_manager_present(window) &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) == 0) {
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        covers_screen = true;
    } else if (!fullscreen && covers_screen) {
        covers_screen = false;
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
    } else {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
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
    const std::string saved = video::save_screenshot(screenshot_directory, shown_frame.data(), next_screenshot, error);
    if (saved.empty())
        std::fprintf(stderr, "zandrik: screenshot not saved: %s\n", error.c_str());
    else
        std::fprintf(stderr, "zandrik: screenshot saved as %s\n", saved.c_str());
}

PTC::PTC() : impl_(std::make_unique<Impl>()) {}

PTC::~PTC() { close(); }

bool PTC::open(int width, int height, int /*format_class*/, int, int, int) {
    close();
    if (width <= 0 || height <= 0) return false;
    // Ctrl+C and friends belong to the terminal guard, not to SDL's event queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool started;
    {
        console::LibraryNoiseMuted quiet;
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (started && shows_nothing_unasked()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        started = false;
    }
    if (!started) {
        hint_no_display();
        return false;
    }

    Impl& d = *impl_;
    d.width = width;
    d.height = height;
    d.settings = video::display_settings();
    d.fullscreen = false;
    d.covers_screen = false;
    const video::WindowSize size = initial_window_size(d.settings.scaling);
    d.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window != nullptr) {
        d.refresh_seconds = refresh_period(d.window);
        d.presenter = open_presenter(d.window, width, height, d.settings, d.refresh_seconds);
    }
    if (d.presenter == nullptr) {
        d.release();
        return false;
    }
    d.shown_frame.assign(static_cast<std::size_t>(width) * height, 0);
    d.screenshot_directory = console::picture_directory();
    d.slot_origin = now_seconds();
    d.last_slot = -1;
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
    present_time = std::chrono::microseconds(0);
    if (!d.is_open() || width != d.width || height != d.height) return false;
    // The picture on screen already (a part holding still) needs no new
    // present. A presenter still busy with earlier pictures skips this one
    // without taking its refresh; so does a refresh that has its picture.
    const bool unchanged = d.has_frame && !d.screenshot_pending &&
                           std::memcmp(d.shown_frame.data(), pixels, d.shown_frame.size() * sizeof(uint16_t)) == 0;
    if (unchanged) {
        // The same picture, but the overlay over it came or went.
        if (d.overlay.stale(video::Overlay::Clock::now()) && d.presenter->can_take_frame() && !d.shows_nothing())
            d.draw();
        return true;
    }
    if (!d.presenter->can_take_frame() || !d.due_for_present())
        return true;  // the next tick's picture will follow
    const auto start = std::chrono::steady_clock::now();
    if (!d.presenter->upload(pixels)) return false;
    d.has_frame = true;
    std::memcpy(d.shown_frame.data(), pixels, d.shown_frame.size() * sizeof(uint16_t));
    if (d.screenshot_pending) d.save_screenshot();
    // A minimised or hidden window shows nothing, and presenting to it may
    // wait without end on some drivers.
    if (!d.shows_nothing()) {
        d.draw();
        present_time = std::max(std::chrono::microseconds(1), std::chrono::duration_cast<std::chrono::microseconds>(
                                                                   std::chrono::steady_clock::now() - start));
    }
    // The window's events wait for the frame wait, which looks at them first.
    return true;
}

namespace video {

std::chrono::microseconds last_present_time() { return present_time; }

void present_next_at_once() { next_at_once = true; }

bool display_busy() {
    return open_display != nullptr && open_display->presenter != nullptr && !open_display->presenter->can_take_frame();
}

bool overlay_enabled() { return open_display != nullptr && open_display->settings.overlay; }

void show_overlay(const std::vector<std::string>& lines, std::chrono::milliseconds duration) {
    if (overlay_enabled()) open_display->overlay.show(lines, duration, Overlay::Clock::now());
}

// Only the overlay has changed, so the X server being behind waits for the
// next call rather than for it.
void refresh_overlay() {
    PTC::Impl* d = open_display;
    if (d == nullptr || !d->has_frame || !d->overlay.stale(Overlay::Clock::now())) return;
    if (d->presenter->can_take_frame() && !d->shows_nothing()) d->draw();
}

void pump_events() {
    if (open_display == nullptr) return;
    SDL_Event event;
    while (open_display != nullptr && SDL_PollEvent(&event)) {
        const WindowKey window_key = window_key_for_event(event);
        if (window_key == WindowKey::toggle_fullscreen) open_display->toggle_fullscreen();
        if (window_key == WindowKey::screenshot) open_display->save_screenshot();
        int digit = 0;
        const PlayerKey player_key = player_key_for_event(event, &digit);
        if (player_key != PlayerKey::none) deliver_player_key(player_key, digit);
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
