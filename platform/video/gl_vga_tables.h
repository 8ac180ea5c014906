// The vga look's tables as the GL shader (vga_look.frag) reads them: the
// plans the CPU look draws from (vga_plans.h), laid out as float textures,
// and what its passes need to take a frame's light and glow. The shader
// then does what the CPU look does per output pixel: the beam terms' cubics,
// the glow, the mask and the encoding, or the sharp picture where the look
// has faded to it. No GL here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/window_layout.h"

namespace video {

// Texels of four floats, row after row.
struct VgaTables {
    int width = 0, height = 0;  // the output's size, bars included
    Viewport picture{0, 0, 0, 0};
    double strength = 0;        // vga_strength of the picture's lines

    // Per picture row, rows_texels texels: (terms, source rows of terms 0..2),
    // the cubic of each term (c0..c3), (glow rows 0 and 1, weight of row 1, 0),
    // (sharp rows first and second, weight of the second in 1/256, 0).
    static constexpr int rows_texels = 6;
    std::vector<float> rows;
    // Per picture column, two texel rows of picture.width texels:
    // (source column, weight of the next along the beam, and for the glow, 0),
    // then (sharp columns first and second, weight of the second in 1/256, 0).
    std::vector<float> columns;

    // For the frame's passes: per level (0..31 red and blue, 0..63 green) the
    // light of each channel; the glow's kernels, across and down, centre first.
    float decode[3][64] = {};
    float glow_kernel[2][16] = {};
    int glow_radius[2] = {0, 0};
};

// The tables for an output of width x height.
VgaTables make_vga_tables(int width, int height);

}  // namespace video
