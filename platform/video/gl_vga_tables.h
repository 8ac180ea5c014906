// The vga look's tables as the GL shader (vga_look.frag) reads them: the
// same plans the CPU look (vga_look.h) makes per output size, and per frame
// the same light and glow, laid out as float textures. The shader then does
// what the CPU look does per output pixel: the beam terms' cubics, the glow,
// the mask and the encoding, or the sharp picture where the look has faded
// to it. No GL here, so the tables are built and checked without a context.
//
// This file must stay in step with vga_look.cpp: the constants and the
// plans' rules are the same, and the window tests compare the two pictures.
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

    // The per-frame part: the glow's kernels, across and down, centre first.
    float decode[3][64] = {};
    float glow_kernel[2][16] = {};
    int glow_radius[2] = {0, 0};
};

// The tables for an output of width x height.
VgaTables make_vga_tables(int width, int height);

// The frame's light (texel rows 0..199) and its glow (rows 200..399), 320
// texels a row, into `light_glow` (resized to fit); only where the tables'
// strength is above 0 (the sharp picture reads the levels alone).
void fill_vga_light(const VgaTables& tables, const uint16_t* frame, std::vector<float>& light_glow,
                    std::vector<float>& scratch);

// The frame's 8-bit levels as RGBA bytes (widened as the sharp picture widens them).
void fill_vga_levels(const uint16_t* frame, std::vector<uint8_t>& levels);

}  // namespace video
