// The vga look's plans for one output size: the picture's place, how much
// of the look it shows, and per output row and column which source rows
// and columns give it light and with what weights; the source levels'
// light, the glow's kernels and the mask's stripes. Made once per size and
// read by every way of drawing the look (the CPU's, vga_look.h, and the GL
// shader's tables, gl_vga_tables.h), so they draw the same picture.
#pragma once

#include <vector>

#include "platform/video/window_layout.h"

namespace video {

// How much of the look an output whose picture is `lines` lines high
// shows: 0 (the sharp picture) up to 1000 lines, 1 from 1440, smoothly between.
double vga_strength(int lines);
constexpr int vga_full_lines = 1440;
constexpr int vga_sharp_lines = 1000;

// One output row of the picture: the source rows whose beam lines reach
// it, each with the cubic in the channel's light v that gives the row's
// share of that light (v * (c0 + c1 v + c2 v^2 + c3 v^3)), and the glow's
// two rows with the weight of the lower.
struct VgaRowPlan {
    int terms;
    int source[3];
    float coefficients[3][4];
    int glow_rows[2];
    float glow_weight;
};

// One output column: the source column and the weight of the next one.
struct VgaColumnPlan {
    int source;
    float next_weight;
};

// The sharp picture, per picture column or row: the two source pixels and
// the weight of the second in 1/256.
struct VgaSharpStep {
    int first, second, weight;
};

struct VgaPlans {
    Viewport picture{0, 0, 0, 0};  // the exact 4:3 rectangle in the output
    double strength = 0;           // vga_strength of its lines
    std::vector<VgaSharpStep> sharp_columns, sharp_rows;  // always made
    // The look's own, only where strength > 0:
    std::vector<VgaColumnPlan> columns, glow_columns;  // per picture column
    std::vector<VgaRowPlan> rows;                      // per picture row
    std::vector<float> mask;                           // per picture column and channel: the stripes' swing
    float decode[3][64] = {};                          // source level to light, per channel
    float glow_kernel[2][16] = {};                     // across and down, centre first
    int glow_radius[2] = {0, 0};
};

VgaPlans make_vga_plans(int width, int height);

}  // namespace video
