// The capture's contact sheet: frames in a grid, each captioned in a small pixel font.
#include "tools/capture_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Lays out captured frames as a grid of thumbnails on a dark background and stamps a caption into
// each one's lower left corner. compose_sheet derives the grid from the frame count, then for each
// frame draws the scaled picture, a black box over it and the text over that; this order keeps the
// caption on top. fill() is the one routine here that sets pixels directly, and it clips to the
// image. draw_text calls it once per inked font pixel.
constexpr int glyph_width = 5, glyph_height = 7;
constexpr int text_scale = 2;
constexpr int gap = 8;                      // between thumbnails and around the sheet
constexpr video::Rgb background{16, 16, 16};
constexpr video::Rgb label_box{0, 0, 0};
constexpr video::Rgb label_ink{255, 255, 255};

// Each row string must hold glyph_width characters, because draw_text indexes all five columns
// without checking the length.
struct Glyph {
    char c;
    const char* rows[glyph_height];  // '#' is ink
};

// A 5x7 font of just the characters labels use.
constexpr Glyph font[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
};

// Returns null for a character outside the table, which includes the space between the parts of a
// label.
const Glyph* find_glyph(char c) {
    for (const Glyph& g : font)
        if (g.c == c) return &g;
    return nullptr;
}

void fill(video::RgbImage& image, int x0, int y0, int width, int height, video::Rgb color) {
    // The end coordinates are exclusive and cut to the image; the loops start at 0 or later, so a
    // rectangle partly or wholly outside is allowed.
    const int x1 = std::min(image.width, x0 + width), y1 = std::min(image.height, y0 + height);
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x) {
            uint8_t* p = image.at(x, y);
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
        }
}

}  // namespace

std::string sheet_label(const SheetFrame& frame) {
    // Rounding comes before the split into minutes and seconds so that a carry works: 59.996 s
    // becomes 6000 hundredths and reads 1:00.00, not 0:60.00.
    const long centiseconds = static_cast<long>(frame.seconds * 100 + 0.5);
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld  POS %u  #%llu", centiseconds / 6000, centiseconds / 100 % 60,
                  centiseconds % 100, frame.position, static_cast<unsigned long long>(frame.number));
    return text;
}

int draw_text(video::RgbImage& image, int x, int y, const std::string& text, int scale, video::Rgb color) {
    const int advance = (glyph_width + 1) * scale;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = find_glyph(text[i]);
        if (glyph == nullptr) continue;
        // The place comes from the character's index, so one without a glyph still takes up a full
        // cell.
        const int left = x + static_cast<int>(i) * advance;
        for (int row = 0; row < glyph_height; ++row)
            for (int column = 0; column < glyph_width; ++column)
                if (glyph->rows[row][column] == '#')
                    fill(image, left + column * scale, y + row * scale, scale, scale, color);
    }
    // The blank column after the last character is not counted: three characters at scale 2 give 3
    // * 12 - 2 = 34.
    return static_cast<int>(text.size()) * advance - (text.empty() ? 0 : scale);
}

video::RgbImage compose_sheet(const std::vector<SheetFrame>& frames, bool square_pixels) {
    const int thumb_width = video::mode_width;
    const int thumb_height = square_pixels ? video::mode_height : video::mode_width * 3 / 4;
    const int count = static_cast<int>(frames.size());
    // Fewer than six frames make a narrower sheet. No frames still give one empty cell, which also
    // keeps the division below from dividing by zero.
    const int columns = std::clamp(count, 1, sheet_columns);
    // Rounds up: 14 frames in 6 columns give 19 / 6 = 3 rows.
    const int rows = std::max(1, (count + columns - 1) / columns);
    video::RgbImage sheet(gap + columns * (thumb_width + gap), gap + rows * (thumb_height + gap));
    fill(sheet, 0, 0, sheet.width, sheet.height, background);

    const int label_height = glyph_height * text_scale + 2 * text_scale;
    for (int i = 0; i < count; ++i) {
        // Cells fill left to right, then down. Frame index 7 of a six-column sheet lands in column
        // 1, row 1, so with 320x240 thumbnails its corner is at (336, 256).
        const int x = gap + (i % columns) * (thumb_width + gap);
        const int y = gap + (i / columns) * (thumb_height + gap);
        video::draw_scaled(frames[i].pixels.data(), video::mode_width, video::mode_height, sheet,
                           {x, y, thumb_width, thumb_height});
        const std::string label = sheet_label(frames[i]);
        const int label_width = static_cast<int>(label.size()) * (glyph_width + 1) * text_scale + text_scale;
        const int box_y = y + thumb_height - label_height;
        // The cap keeps a long label's box from running into the neighbouring thumbnail. A
        // 20-character label needs 20 * 12 + 4 = 244 pixels.
        fill(sheet, x, box_y, std::min(label_width + text_scale, thumb_width), label_height, label_box);
        draw_text(sheet, x + 2 * text_scale, box_y + text_scale, label, text_scale, label_ink);
    }
    return sheet;
}
