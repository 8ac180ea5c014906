// The contact sheet: frames of the show in a grid, each with its show time,
// song position and frame number written on it in a small pixel font of our
// own, as one PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/frame_image.h"

constexpr int max_sheet_frames = 500;
constexpr int sheet_columns = 6;

struct SheetFrame {
    uint64_t number;          // frame number in the show
    double seconds;           // show time at which it is shown
    uint32_t position;        // song position
    std::vector<uint16_t> pixels;  // 320x200 RGB565
};

// "m:ss.cc  POS p  #n": the label written on a frame.
std::string sheet_label(const SheetFrame& frame);

// Writes `text` at (x, y) in `color`, each font pixel a scale x scale square;
// characters the font lacks are left blank. Returns the width drawn.
int draw_text(video::RgbImage& image, int x, int y, const std::string& text, int scale, video::Rgb color);

// The whole sheet as a picture: thumbnails of 320x240 (320x200 with square
// pixels), sheet_columns to a row, each with its label.
video::RgbImage compose_sheet(const std::vector<SheetFrame>& frames, bool square_pixels);
