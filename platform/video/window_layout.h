// Where the 320x200 picture goes in an output of any size. A 320x200 mode
// filled a 4:3 monitor, so its pixels were shown 1.2 times taller than wide.
//
// Placements: the largest rectangle of a given aspect that fits, centred
// with black bars (videos); the window's default, "sharp 4:3": the exact 4:3
// rectangle, reached from the picture scaled up by a whole factor and then
// filtered linearly, so blocks stay crisp and only their seams are blended;
// and whole blocks: each source pixel a block of
// whole output pixels, as close to 1.2 times taller than wide as whole
// numbers allow, pixel-perfect but only near 4:3.
#pragma once

namespace video {

struct Viewport {
    int x, y, width, height;
};

// Blocks of output pixels per source pixel.
struct BlockScale {
    int columns, rows;
};

constexpr int mode_width = 320;
constexpr int mode_height = 200;

// The exact 4:3 picture in whole blocks: 5x6 output pixels per source pixel.
constexpr BlockScale exact_4_3_blocks{5, 6};
constexpr int screenshot_width = mode_width * exact_4_3_blocks.columns;   // 1600
constexpr int screenshot_height = mode_height * exact_4_3_blocks.rows;    // 1200

// The largest aspect_width:aspect_height rectangle inside the output, centred;
// the other side rounded to the nearest pixel. Empty for an output with no area.
Viewport fit_aspect(int output_width, int output_height, int aspect_width, int aspect_height);

// fit_aspect at 4:3.
Viewport fit_4_3(int output_width, int output_height);

// The block size for an output: as many rows per source line as fit, then the
// column count nearest to rows / 1.2 that fits the width (the height gives way
// when the width is the tighter side). {0, 0} when not even a 1x1 block fits.
BlockScale whole_block_scale(int output_width, int output_height);

// The picture in whole blocks, centred; when not even 1x1 blocks fit, the
// 4:3 fit (the picture is then shown smaller than the mode).
Viewport whole_block_viewport(int output_width, int output_height);

// How the window scales the picture.
enum class Scaling {
    sharp_4_3,     // whole-factor pre-scale, then linear to the exact 4:3 rectangle
    whole_blocks,  // whole blocks near 4:3, nearest only
    vga,           // a VGA monitor's look at the window's size (vga_look.h), drawn on the CPU
};

// The picture's rectangle in the output and, for sharp 4:3, the whole factor
// it is pre-scaled by: the smallest that covers the rectangle (0 for an
// output with no area). Whole blocks give their viewport and factor 0; the
// vga look is placed as sharp 4:3.
struct Placement {
    Viewport picture;
    int prescale;
};
Placement place_picture(int output_width, int output_height, Scaling scaling);

// The window size the show opens with on a desktop whose usable area is
// usable_width x usable_height: the picture in whole blocks that fits with
// room left for the window's frame, at least the mode's own 320x200.
struct WindowSize {
    int width, height;
};
WindowSize default_window_size(int usable_width, int usable_height);

// The same for a scaling: whole blocks as above; sharp 4:3 and the vga look
// the largest 4:3 window that leaves the same room, at least 320x240.
WindowSize default_window_size(int usable_width, int usable_height, Scaling scaling);

}  // namespace video
