// The capture's progress line on a terminal and its closing summary.
#include "tools/capture_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/capture_process.h"

namespace {

// Turns counts of frames and time into a one-line progress text and redraws it in place on
// standard error. ProgressLine::update joins the caller's counts with its own clock in a
// ProgressState, and format_progress, which touches no terminal, makes the bar and figures and
// cuts them to the given width. start must run before update, since elapsed time, speed and time
// left are measured from it. update and clear share shown_, which is true only while a line is on
// the screen.
constexpr double redraw_seconds = 0.1;
constexpr int default_columns = 80;
constexpr int widest_bar = 30;

}  // namespace

std::string format_clock(double seconds) {
    // Zero, negative and NaN input give 0:00. 3725.9 is cut to 3725 and prints as 1:02:05.
    const long total = seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

namespace {

// The figures after the bar; `remaining` is "?" while unknown.
std::string progress_figures(const ProgressState& s, uint64_t frames, const std::string& remaining) {
    char text[224];
    const double speed = s.elapsed_seconds > 0 ? s.show_seconds / s.elapsed_seconds : 0;
    if (s.total_frames > 0 && s.shown_frames > 0)
        std::snprintf(text, sizeof text,
                      " %llu/%llu frames encoded  show at %llu, pos %u  %s elapsed  %s left  %.1fx real time",
                      static_cast<unsigned long long>(frames), static_cast<unsigned long long>(s.total_frames),
                      static_cast<unsigned long long>(std::max(s.shown_frames, frames)), s.position,
                      format_clock(s.elapsed_seconds).c_str(), remaining.c_str(), speed);
    else if (s.total_frames > 0)
        std::snprintf(text, sizeof text, " %llu/%llu frames  pos %u  %s elapsed  %s left  %.1fx real time",
                      static_cast<unsigned long long>(frames), static_cast<unsigned long long>(s.total_frames),
                      s.position, format_clock(s.elapsed_seconds).c_str(), remaining.c_str(), speed);
    else
        std::snprintf(text, sizeof text, " %llu frames  pos %u  %s elapsed  %.1fx real time",
                      static_cast<unsigned long long>(frames), s.position, format_clock(s.elapsed_seconds).c_str(),
                      speed);
    return text;
}

}  // namespace

std::string format_progress(const ProgressState& s, int columns) {
    std::string remaining = "?";
    // The estimate spreads the average time per frame so far over the frames left, rounded up: 4
    // of 7 frames in 10 s is 2.5 s each, so 7.5 s are left and 0:08 is shown. With no frame done
    // there is no average, and the "?" stays.
    if (s.total_frames > 0 && s.frames > 0 && s.elapsed_seconds > 0) {
        const double per_frame = s.elapsed_seconds / s.frames;
        const double left = s.frames < s.total_frames ? (s.total_frames - s.frames) * per_frame : 0;
        remaining = format_clock(std::ceil(left));
    }
    const std::string figures = progress_figures(s, s.frames, remaining);
    std::string line;
    if (s.total_frames > 0) {
        // The bar's width is set by the widest the figures get (all frames
        // counted, three-digit speed), so it stays put while they change.
        ProgressState wide = s;
        wide.show_seconds = 999.9 * s.elapsed_seconds;
        if (s.shown_frames > 0) wide.shown_frames = s.total_frames;
        const int widest = static_cast<int>(progress_figures(wide, s.total_frames, remaining).size());
        // The 3 covers the two brackets and the last column, which the cut below keeps free. Under
        // 10 cells the bar is dropped and the figures stand alone.
        const int width = std::min(widest_bar, columns - widest - 3);
        if (width >= 10) {
            // The total is an estimate that the count may pass, so the fraction stops at 1;
            // otherwise the count of dots would go negative.
            const double fraction = std::min(1.0, static_cast<double>(s.frames) / s.total_frames);
            const int filled = static_cast<int>(fraction * width);
            line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
        }
    }
    line += figures;
    // A line that filled the last column could wrap, and \r would then return to the start of the
    // wrong row.
    if (static_cast<int>(line.size()) > columns - 1) line.resize(std::max(0, columns - 1));
    return line;
}

void ProgressLine::start() { start_ = last_draw_ = Clock::now(); }

double ProgressLine::elapsed_seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void ProgressLine::update(uint64_t frames, uint64_t total_frames, uint32_t position, double show_seconds,
                          uint64_t shown_frames) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // The time limit holds only while a line is showing, so the first update, and the first one
    // after clear, draws at once.
    if (shown_ && std::chrono::duration<double>(now - last_draw_).count() < redraw_seconds) return;
    last_draw_ = now;
    ProgressState state{frames, total_frames, position, show_seconds, elapsed_seconds(), shown_frames};
    // \r back to the start of the line, \033[K clears what a longer line left.
    std::fprintf(stderr, "\r%s\033[K", format_progress(state, terminal_columns(STDERR_FILENO, default_columns)).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    // A disabled line never sets shown_, so no escape codes reach a standard error that has no
    // progress line.
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
