// Where the 320x200 picture goes in an output of any size. A 320x200 mode
// filled a 4:3 monitor, so its pixels were shown 1.2 times taller than wide.
//
// Two placements: the largest rectangle of a given aspect that fits, centred
// with black bars (videos, and outputs too small for whole pixels), and the
// window's own: each source pixel a block of whole output pixels, as close to
// 1.2 times taller than wide as whole numbers allow, so nearest scaling stays
// sharp and every pixel of the mode gets the same size.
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

// The window size the show opens with on a desktop whose usable area is
// usable_width x usable_height: the picture in whole blocks that fits with
// room left for the window's frame, at least the mode's own 320x200.
struct WindowSize {
    int width, height;
};
WindowSize default_window_size(int usable_width, int usable_height);

}  // namespace video
