// A private X server (Xvfb) for tests that need real window events, with
// xdotool to type into windows as a person would, an optional window manager
// and a screen grab.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace program_test {

class XDisplay {
public:
    // Starts Xvfb (black root window) on a free display number of its own choosing (-displayfd),
    // so tests running at once, and any X server already running, never
    // collide; a start that loses a race for a number is tried again.
    explicit XDisplay(int width = 1024, int height = 768);
    ~XDisplay();  // stops the window manager and the server
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool running() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N", for DISPLAY

    // Waits for a window with this title, then gives it the focus and types
    // the key (an X keysym name such as "Escape") as a person would.
    bool press_key_in_window(const std::string& title, const std::string& key, int time_limit_ms);

    // Starts openbox and waits until it manages the screen; false when it
    // is not installed or does not come up.
    bool start_window_manager();
    // xdotool with its arguments on this display; false when it failed.
    bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The id of the visible window with this title, waiting until it is shown; empty when none comes.
    std::string window(const std::string& title) const;
    // Focuses the window and types the keys (XTEST).
    bool press(const std::string& window, const std::string& keys) const;
    // The visible window with this title as x, y, width, height, once it is shown.
    bool window_rect(const std::string& title, int rect[4]) const;
    // "WIDTHxHEIGHT" of the window.
    std::string window_size(const std::string& window) const;
    // The whole screen as 8-bit RGB through ffmpeg's X11 grabber, written to
    // `path` on the way; empty when that fails.
    std::vector<uint8_t> grab_screen(const std::string& path) const;
    // The 320x200 RGB565 frame a window at `rect` (x, y, width, height, as
    // window_rect gives it) shows in whole blocks, each read at its centre,
    // from a screen grab written to `path`; empty when the grab fails or
    // the window is not on the screen.
    std::vector<uint16_t> grab_frame(const int rect[4], const std::string& path) const;

private:
    bool start_server();
    int width_, height_;
    pid_t pid_ = -1, window_manager_ = -1;
    std::string name_;
};

bool program_available(const char* name);  // on PATH

}  // namespace program_test
