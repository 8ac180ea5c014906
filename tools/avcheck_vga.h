// The vga look's picture, grabbed from the window, read back as the 320x200
// frame it shows. The look draws every source row as two beam lines with
// gaps between them and a mask across the columns, so a block's centre
// pixel is not the source's colour; but it keeps each area's light. Each
// source pixel is read as the mean light of samples spread over its block
// (down it through both beam lines and the gaps, across it over the mask's
// three stripes), encoded back at the look's gamma. That is the source's
// colour but for the beam's softness along the line and the glow: near
// enough for the nearest thumbnail to be the right frame, not for exact
// hashes. Where the look is the sharp picture (under 1000 lines) the block
// centres are read, exact, as for sharp 4:3.
#pragma once

#include <cstdint>
#include <vector>

namespace avcheck {

class VgaBlockReader {
public:
    VgaBlockReader(int picture_width, int picture_height);

    // The frame from the picture's 32-bit pixels (8-bit red, green and blue
    // at bits 16, 8 and 0), rows `bytes_per_line` apart, into 320x200 RGB565.
    void read(const char* pixels, int bytes_per_line, uint16_t* frame) const;

private:
    bool exact_;                    // the look is the sharp picture: block centres only
    std::vector<int> columns_;      // per source column, its samples' picture columns
    std::vector<int> rows_;         // per source row, its samples' picture rows
    int column_samples_, row_samples_;
    float light_[256];              // level to light
    uint8_t level_[4096];           // light's square root, in 1/4095, to level
};

}  // namespace avcheck
