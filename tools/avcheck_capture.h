// What zandrik-avcheck takes from a running show: the window's picture
// grabbed from the X server with XShm at a fixed rate, each grab stamped on
// CLOCK_MONOTONIC and kept only when it differs from the one before; the
// sound server's null-sink monitor recorded with the time each block was
// heard; and the CPU time of processes and of a process's threads.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/window_layout.h"

namespace avcheck {

constexpr int mode_width = 320;
constexpr int mode_height = 200;
constexpr int sample_rate = 44100;
constexpr int thumb_width = 64, thumb_height = 40;  // every 5th pixel: enough to tell frames apart
using Thumb = std::vector<uint16_t>;                 // thumb_width x thumb_height RGB565

double monotonic_seconds();

// Every 5th pixel of a 320x200 RGB565 frame.
Thumb thumb_of(const uint16_t* pixels);

// A picture that differed from the grab before it.
struct PictureChange {
    double first_seen;     // stamp of the first grab that showed it
    double previous_grab;  // stamp of the grab before
    uint64_t hash;         // of the 320x200 frame read back from the window
    Thumb thumb;
};

struct GrabResult {
    std::vector<PictureChange> changes;
    uint64_t grabs = 0;
    double first_grab = 0, last_grab = 0;
    int picture_x = 0, picture_y = 0, picture_width = 0, picture_height = 0;
    int window_width = 0, window_height = 0;
    std::string error;
};

// Grabs the window titled `title` on `display` every 1/rate s until `stop`
// is set; the picture is read at each block's centre, where the window's
// scaling leaves the source pixel's colour untouched (the vga look: as
// avcheck_vga.h reads it).
// `pictures` counts the pictures seen so far, for the caller, and
// `latest_hash` (where given) holds the hash of the one on screen now.
GrabResult grab_window(const std::string& display, const std::string& title, double rate,
                       const std::atomic<bool>& stop, video::Scaling scaling, std::atomic<uint64_t>& pictures,
                       std::atomic<uint64_t>* latest_hash = nullptr);

// Keys typed into a window through XTest on a connection of its own, as a
// keyboard would: the window has the focus, the events come from the X
// server itself.
struct Keyboard {
    void* display = nullptr;  // Display*
    unsigned long window = 0;
    std::string error;
};

// Opens `display`, waits up to `wait_seconds` for the window titled `title`
// and gives it the focus; error set when that fails.
Keyboard open_keyboard(const std::string& display, const std::string& title, double wait_seconds);
// Presses and releases the key named `key` (an X keysym name: "Right",
// "Next", "5"), with Shift held around it when asked, and returns once the
// X server has taken the events: the monotonic time just before they were
// sent, or a negative number when the key has no keycode.
double type_key(Keyboard& keyboard, const std::string& key, bool shift);
void close_keyboard(Keyboard& keyboard);

struct Recording {
    std::vector<int16_t> samples;  // mono
    // (sample index after a block, monotonic time that sample was heard)
    std::vector<std::pair<uint64_t, double>> stamps;
    std::vector<double> latencies;  // the server's report at each block, seconds
    std::string error;
};

// Records `source` of the PulseAudio server at `server` until `stop` is set.
Recording record_monitor(const std::string& server, const std::string& source, const std::atomic<bool>& stop);

// CPU seconds (user + system) of a whole process, and of its threads by name.
double process_cpu_seconds(pid_t pid);
std::vector<std::pair<std::string, double>> thread_cpu_seconds(pid_t pid);

}  // namespace avcheck
