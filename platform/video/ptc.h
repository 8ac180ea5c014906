// Our stand-in for the display library: a display (PTC) that opens a
// 320x200 direct-colour mode, and an off-screen RGB565 surface copied to it
// at update. The real-time backend shows it in an SDL window at 4:3; the
// offline backend hands each frame to a sink instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

constexpr int ptc_format_class_16bit = 1126;
constexpr int ptc_format_rgb565 = 1006;

class PTC {
public:
    PTC();            // a closed display
    ~PTC();           // closes it if open
    PTC(const PTC&) = delete;
    PTC& operator=(const PTC&) = delete;

    // True when a width x height mode that can show an RGB565 surface is set.
    // The three options take -1 for the defaults.
    bool open(int width, int height, int format_class, int option1, int option2, int option3);
    void close();     // back to text mode; closing a closed display does nothing
    bool is_open() const;

    // Shows one frame of width x height RGB565 pixels (rows without gaps),
    // aspect-correct; false when the display is not open. Surface::update
    // calls it. Never blocks longer than one display refresh.
    bool present(const uint16_t* pixels, int width, int height);

    struct Impl;
    Impl* impl() { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class Surface {
public:
    Surface(PTC* display, int width, int height, int format, int option1, int option2, int option3);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Pixel (0,0) of width x height 16-bit pixels, rows without gaps; null
    // when the surface has no memory. Valid until unlock, across updates.
    void* lock(int mode);
    int update();     // copies the whole surface to the screen; non-zero on success
    void unlock();

private:
    PTC* display_;
    int width_, height_;
    std::unique_ptr<uint16_t[]> pixels_;
};

namespace video {

// Key events from the window: the hook gets the PC scan code of each key
// going down (1 for Escape); closing the window reports Escape too.
using KeyHook = void (*)(uint8_t scan_code);
void set_key_hook(KeyHook hook);   // null to unhook
void pump_events();                // handles pending window events; cheap when there are none

// The keys a player of the show answers to, as the window hears them
// (held keys repeat): see player_key_for_event in window_events.h.
enum class PlayerKey {
    none,
    pause,           // Space
    back,            // Left
    forward,         // Right
    back_a_little,   // Shift+Left
    forward_a_little,  // Shift+Right
    previous_part,   // Page Up
    next_part,       // Page Down
    tick_back,       // ,
    tick_forward,    // .
    start,           // Home
    loop,            // L
    mute,            // M
    louder,          // +
    quieter,         // -
    fraction,        // 0 to 9: that many tenths of the show
};
// Gets each player key going down, with its digit for `fraction`.
using PlayerKeyHook = void (*)(PlayerKey key, int digit);
void set_player_key_hook(PlayerKeyHook hook);  // null to unhook

// Every successful update hands the frame (320x200 RGB565, the surface's own
// memory, valid during the call) to the sink; tools capture the offline show
// this way. An empty sink removes it.
using FrameSink = std::function<void(const uint16_t* pixels)>;
void set_frame_sink(FrameSink sink);

// How long the last update took to put its picture on screen; zero when it
// presented none (its refresh had a picture already, or the display keeps
// no time of its own, as offline).
std::chrono::microseconds last_present_time();

// True while the open display's presenter is still busy with earlier
// pictures (the X server has not taken the last one in): an update now would
// be left out. False when no display is open, or it never waits (offline).
bool display_busy();

// The next update shows a cue's effect: where the display's refreshes are
// counted from the clock (vsync mode without a waiting driver) it is
// presented even in a refresh that has its picture, so that the refresh the
// cadence would drop is never the one that reacts to the music.
void present_next_at_once();

}  // namespace video
