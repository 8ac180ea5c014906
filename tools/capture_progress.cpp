#include "tools/capture_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double redraw_seconds = 0.1;
constexpr int default_columns = 80;
constexpr int widest_bar = 30;

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return default_columns;
}

}  // namespace

std::string format_clock(double seconds) {
    const long total = seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string format_progress(const ProgressState& s, int columns) {
    char counts[160];
    const double speed = s.elapsed_seconds > 0 ? s.show_seconds / s.elapsed_seconds : 0;
    std::string remaining = "?";
    double fraction = -1;
    if (s.total_frames > 0) {
        fraction = std::min(1.0, static_cast<double>(s.frames) / s.total_frames);
        if (s.frames > 0 && s.elapsed_seconds > 0) {
            const double per_frame = s.elapsed_seconds / s.frames;
            const double left = s.frames < s.total_frames ? (s.total_frames - s.frames) * per_frame : 0;
            remaining = format_clock(std::ceil(left));
        }
        std::snprintf(counts, sizeof counts, " %llu/%llu frames  pos %u  %s elapsed  %s left  %.1fx real time",
                      static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.total_frames),
                      s.position, format_clock(s.elapsed_seconds).c_str(), remaining.c_str(), speed);
    } else {
        std::snprintf(counts, sizeof counts, " %llu frames  pos %u  %s elapsed  %.1fx real time",
                      static_cast<unsigned long long>(s.frames), s.position,
                      format_clock(s.elapsed_seconds).c_str(), speed);
    }
    std::string line;
    const int room = columns - static_cast<int>(std::string(counts).size()) - 3;
    if (fraction >= 0 && room >= 10) {
        const int width = std::min(room, widest_bar);
        const int filled = static_cast<int>(fraction * width);
        line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
    }
    line += counts;
    if (static_cast<int>(line.size()) > columns - 1) line.resize(std::max(0, columns - 1));
    return line;
}

void ProgressLine::start() { start_ = last_draw_ = Clock::now(); }

double ProgressLine::elapsed_seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void ProgressLine::update(uint64_t frames, uint64_t total_frames, uint32_t position, double show_seconds) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (shown_ && std::chrono::duration<double>(now - last_draw_).count() < redraw_seconds) return;
    last_draw_ = now;
    ProgressState state{frames, total_frames, position, show_seconds, elapsed_seconds()};
    // \r back to the start of the line, \033[K clears what a longer line left.
    std::fprintf(stderr, "\r%s\033[K", format_progress(state, terminal_columns()).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
