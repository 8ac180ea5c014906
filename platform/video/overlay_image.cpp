// The on-screen display's text drawn into a small ARGB image with our own
// font (overlay_font.h), and the overlay's state over time.
#include "platform/video/overlay_image.h"

#include <algorithm>
#include <cstddef>

#include "platform/video/overlay_font.h"

namespace video {
namespace {

// In font dots: each character cell is a glyph and a dot of space, each line
// a glyph and two dots; the box reaches this far beyond the text, a dot less
// below it, where the glyphs' descender row mostly leaves a dot blank.
constexpr int cell_width = glyph_width + 1;
constexpr int line_pitch = glyph_height + 2;
constexpr int box_padding_x = 3, box_padding_top = 3, box_padding_bottom = 2;
constexpr int picture_margin = 3;
// A glyph about this fraction of the picture's height.
constexpr int glyphs_per_picture_height = 25;

// Counts up before returning, so the first version is 1. The counter is not synchronised: images
// are to be drawn on one thread.
uint64_t next_image_version() {
    static uint64_t version = 0;
    return ++version;
}

}  // namespace

std::vector<std::string> overlay_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    bool any_text = false;
    for (const std::string& line : lines) {
        // Blank lines between others are kept as spacing and count towards the limit.
        if (static_cast<int>(kept.size()) == max_overlay_lines) break;
        std::string shown = line.substr(0, max_overlay_line_length);
        // Works byte by byte, so a two-byte UTF-8 character becomes two question marks.
        for (char& c : shown)
            if (c < first_glyph || c > last_glyph) c = '?';
        any_text = any_text || !shown.empty();
        kept.push_back(std::move(shown));
    }
    if (!any_text) kept.clear();
    return kept;
}

int overlay_scale(int picture_height) {
    const int per_glyph = glyphs_per_picture_height * glyph_height;
    // Adding half of the 200 pixels per step rounds to the nearest scale: a height of 480 gives
    // 580 / 200 = 2, and 1080 gives 5. Below 100 the division gives 0, which max lifts to 1.
    return std::max(1, (picture_height + per_glyph / 2) / per_glyph);
}

OverlayImage draw_overlay_image(const std::vector<std::string>& lines, int scale) {
    OverlayImage image;
    // Taken before the early return, so an empty image has its own version too.
    image.version = next_image_version();
    image.scale = scale;
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    if (lines.empty() || longest == 0 || scale < 1) return image;
    const int columns = static_cast<int>(longest);
    const int rows = static_cast<int>(lines.size());
    // The last character's blank column and the last line's two blank rows are left out: 10
    // characters on 2 lines at scale 2 make 130 x 46 pixels.
    image.width = (2 * box_padding_x + columns * cell_width - 1) * scale;
    image.height = (box_padding_top + rows * line_pitch - (line_pitch - glyph_height) + box_padding_bottom) * scale;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, overlay_box_colour);
    for (int line = 0; line < rows; ++line) {
        const std::string& text = lines[static_cast<std::size_t>(line)];
        const int top = (box_padding_top + line * line_pitch) * scale;
        for (std::size_t column = 0; column < text.size(); ++column) {
            const Glyph& glyph = glyph_for(text[column]);
            const int left = (box_padding_x + static_cast<int>(column) * cell_width) * scale;
            for (int row = 0; row < glyph_height; ++row)
                for (int dot = 0; dot < glyph_width; ++dot) {
                    if ((glyph.rows[row] >> (glyph_width - 1 - dot) & 1) == 0) continue;
                    // One font dot becomes a square of scale x scale pixels, replacing the box
                    // colour without blending.
                    for (int y = 0; y < scale; ++y) {
                        uint32_t* out = image.pixels.data() +
                                        static_cast<std::size_t>(top + row * scale + y) * image.width + left +
                                        dot * scale;
                        std::fill(out, out + scale, overlay_text_colour);
                    }
                }
        }
    }
    return image;
}

Viewport place_overlay(const Viewport& picture, const OverlayImage& image) {
    const int x = picture.x + picture_margin * image.scale, y = picture.y + picture_margin * image.scale;
    // An image too large is cut at the right and bottom, not shrunk, so its pixels stay one to one
    // with the output.
    const int width = std::min(image.width, picture.x + picture.width - x);
    const int height = std::min(image.height, picture.y + picture.height - y);
    if (width <= 0 || height <= 0) return {x, y, 0, 0};
    return {x, y, width, height};
}

void Overlay::show(const std::vector<std::string>& lines, std::chrono::milliseconds duration, Clock::time_point now) {
    std::vector<std::string> kept = overlay_lines(lines);
    // Hiding leaves lines_version_ alone; the next show differs from the empty lines_ and so
    // raises it.
    if (kept.empty() || duration.count() <= 0) {
        lines_.clear();
        return;
    }
    // Lines that have timed out count as new when shown again. The version rises before use, so it
    // never equals the 0 that stands for no overlay.
    if (kept != lines_ || !showing(now)) {
        lines_ = std::move(kept);
        ++lines_version_;
    }
    until_ = now + duration;
}

bool Overlay::showing(Clock::time_point now) const { return !lines_.empty() && now < until_; }

bool Overlay::stale(Clock::time_point now) const {
    // With version 3 drawn, this is false while the lines show and true once they time out, until
    // drawn() records 0.
    return drawn_version_ != (showing(now) ? lines_version_ : 0);
}

const OverlayImage& Overlay::image(int picture_height) {
    const int scale = overlay_scale(picture_height);
    // Hidden lines do not change the version, so the cached image may still hold the old text; ask
    // for it only while showing() is true.
    if (image_lines_version_ != lines_version_ || image_scale_ != scale) {
        image_ = draw_overlay_image(lines_, scale);
        image_lines_version_ = lines_version_;
        image_scale_ = scale;
    }
    return image_;
}

// Pass the same time that decided whether to draw the overlay, or a timeout in between would
// record the wrong state.
void Overlay::drawn(Clock::time_point now) { drawn_version_ = showing(now) ? lines_version_ : 0; }

void Overlay::clear() {
    lines_.clear();
    // lines_version_ runs on, so later lines cannot match the version of the cached image.
    drawn_version_ = 0;
}

}  // namespace video
