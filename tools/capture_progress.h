// The progress line zandrik-capture keeps on standard error while it runs
// (only when that is a terminal), and the summary it prints at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct ProgressState {
    uint64_t frames = 0;           // frames of show computed so far
    uint64_t total_frames = 0;     // expected frames to the end of the capture; 0: not known
    uint32_t position = 0;         // song position of the latest frame
    double show_seconds = 0;       // show time computed so far
    double elapsed_seconds = 0;    // wall-clock time since the show started
    uint64_t shown_frames = 0;     // encoding in stretches: frames the show has reached; 0: not so
};

// One line, at most `columns` wide: a bar, frames, song position, elapsed and
// estimated remaining time, and how many times faster than real time. When
// the video is encoded in stretches, the show runs ahead of the encoders:
// the bar and the figures count frames encoded, and the show's own frame
// count follows.
std::string format_progress(const ProgressState& state, int columns);

// "m:ss" (or "h:mm:ss" from an hour on) of whole seconds, rounded down.
std::string format_clock(double seconds);

class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    void start();
    // Redraws at most ten times a second.
    void update(uint64_t frames, uint64_t total_frames, uint32_t position, double show_seconds,
                uint64_t shown_frames = 0);
    void clear();  // removes the line, so other text can follow
    double elapsed_seconds() const;

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_{}, last_draw_{};
};
