// Inside the display layer: the on-screen display's text as a small image,
// where it goes over the picture, and what the window shows of it. The live
// display holds one Overlay; its presenters draw the image over the picture
// and keep their own copy of it (a texture, a pixmap) until its version changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/window_layout.h"

namespace video {

constexpr int max_overlay_lines = 6;
constexpr int max_overlay_line_length = 40;

// The lines as the overlay shows them: at most max_overlay_lines of at most
// max_overlay_line_length characters, anything but printable ASCII as '?';
// no lines at all when none has a character.
std::vector<std::string> overlay_lines(const std::vector<std::string>& lines);

// Output pixels per font dot for a picture `picture_height` pixels high:
// a glyph about 1/25 of the picture, whole pixels, at least 1 (8-pixel glyphs).
int overlay_scale(int picture_height);

// The text in a translucent dark box, one 32-bit pixel per output pixel,
// rows without gaps: alpha in the top byte, then red, green and blue
// (SDL_PIXELFORMAT_ARGB8888), not premultiplied.
struct OverlayImage {
    int width = 0, height = 0;
    int scale = 0;         // output pixels per font dot
    std::vector<uint32_t> pixels;
    uint64_t version = 0;  // a new one for each image drawn, never 0
};

constexpr uint32_t overlay_box_colour = 0xC8101418;   // dark blue-grey, 78 % opaque
constexpr uint32_t overlay_text_colour = 0xFFF4F4EC;  // warm white, opaque

// Draws `lines` (as overlay_lines gives them) at `scale`.
OverlayImage draw_overlay_image(const std::vector<std::string>& lines, int scale);

// Where the image goes: the top-left corner of the picture, a margin of 3
// font dots in, cut to the picture; empty when nothing of it fits.
Viewport place_overlay(const Viewport& picture, const OverlayImage& image);

// What the overlay shows and until when, and what the window was last drawn
// with, so that a redraw happens only when the two differ. Times are passed
// in, so that the state can be followed without a clock.
class Overlay {
public:
    using Clock = std::chrono::steady_clock;

    // Shows the lines from `now` for `duration`. The same lines again only
    // push the end back: the window need not be drawn anew. No lines, or no
    // time, hide it.
    void show(const std::vector<std::string>& lines, std::chrono::milliseconds duration, Clock::time_point now);
    // Whether the overlay shows at `now`.
    bool showing(Clock::time_point now) const;
    // Whether the window, as last drawn, shows something else than it
    // should at `now`: the overlay appeared, changed or timed out since.
    bool stale(Clock::time_point now) const;
    // The image for a picture `picture_height` high, drawn when the lines or
    // the scale changed since the last call; valid until the next call.
    const OverlayImage& image(int picture_height);
    // The window was drawn at `now`: with the overlay if it showed then.
    void drawn(Clock::time_point now);
    // The window is gone: nothing shows, nothing is drawn.
    void clear();

private:
    std::vector<std::string> lines_;  // empty: hidden
    Clock::time_point until_{};
    uint64_t lines_version_ = 0;      // changes with the lines
    uint64_t drawn_version_ = 0;      // lines_version_ the window shows; 0: no overlay on it
    OverlayImage image_;
    uint64_t image_lines_version_ = 0;
    int image_scale_ = 0;
};

}  // namespace video
