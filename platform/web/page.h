// What the browser backends ask of the page around them: the audio context,
// the canvas, the on-page console, the keyboard and the animation frames.
// The functions live in page_library.js; the page (web/) provides the
// elements they use.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
int zw_audio_open();
double zw_audio_context_time();
double zw_audio_heard_time();
int zw_audio_running();
void zw_audio_play(const int16_t* samples, int frames, int channels, double start);
void zw_audio_close();
void zw_segment_begin(double start, double fade);
void zw_segment_end(double at, double fade);
void zw_report_clock(double periods, double position, double heard_frame, double gaps, int context_running);
void zw_report_frame(double work_ms, double yield_overhead_ms);
void zw_canvas_open();
void zw_canvas_present(const uint16_t* pixels, int width, int height);
void zw_canvas_close();
void zw_console_clear();
void zw_console_write(const char* text, int length);
int zw_wait_key();
int zw_next_key();
double zw_wait_animation_frame();
}

namespace page {

// The audio context, made (suspended until the page's first click or key,
// unless the browser allows sound at once) on first use; its sample rate.
inline int audio_open() { return zw_audio_open(); }
// The context's present time and the moment of it being heard now, seconds.
inline double audio_context_time() { return zw_audio_context_time(); }
inline double audio_heard_time() { return zw_audio_heard_time(); }
inline bool audio_running() { return zw_audio_running() != 0; }
// Schedules interleaved 16-bit frames to play from context time `start`.
inline void audio_play(const int16_t* samples, std::size_t frames, int channels, double start) {
    zw_audio_play(samples, static_cast<int>(frames), channels, start);
}
inline void audio_close() { zw_audio_close(); }
// Blocks played from here on go to a new segment whose sound fades in over
// `fade` seconds from context time `start`; the segment before it goes on
// until it is ended.
inline void segment_begin(double start, double fade) { zw_segment_begin(start, fade); }
// Fades the current segment out over `fade` seconds from context time `at`
// and stops its blocks after it; blocks played next go nowhere until a new
// segment begins.
inline void segment_end(double at, double fade) { zw_segment_end(at, fade); }

// Figures for the page's status (and the browser test): timer periods run,
// the song position heard, stream frames heard, stretches begun late, and
// whether the audio context keeps time.
inline void report_clock(uint64_t periods, uint32_t position, uint64_t heard_frame, uint64_t gaps, bool running) {
    zw_report_clock(static_cast<double>(periods), position, static_cast<double>(heard_frame),
                    static_cast<double>(gaps), running ? 1 : 0);
}
// One frame's work (from the end of its wait to the start of the next) and
// what the last yield to the browser cost beyond the wait itself.
inline void report_frame(double work_ms, double yield_overhead_ms) { zw_report_frame(work_ms, yield_overhead_ms); }

inline void canvas_open() { zw_canvas_open(); }
// Hands a frame of width x height RGB565 pixels to the page to draw.
inline void canvas_present(const uint16_t* pixels, int width, int height) { zw_canvas_present(pixels, width, height); }
inline void canvas_close() { zw_canvas_close(); }

inline void console_clear() { zw_console_clear(); }
inline void console_write(const char* text, std::size_t length) {
    zw_console_write(text, static_cast<int>(length));
}

// Yields until a click or a key: 27 for Escape, the character of a key that
// has one, 0 for a click and other keys.
inline int wait_key() { return zw_wait_key(); }
// The PC scan code of the next key that went down during the show (1 for
// Escape, 0 for the rest), or -1 when none waits.
inline int next_key() { return zw_next_key(); }
// Yields to the browser until its next animation frame (or a short timeout
// when the page is hidden); returns how long the page was idle, ms.
inline double wait_animation_frame() { return zw_wait_animation_frame(); }

}  // namespace page
