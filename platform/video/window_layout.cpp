// Placing the 320x200 picture in outputs of any size: the exact 4:3 rectangle, sharp 4:3, whole blocks.
#include "platform/video/window_layout.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

constexpr double pixel_aspect = 1.2;  // height of a mode pixel over its width on a 4:3 screen

// Room the window manager's frame and title bar take from the usable area.
constexpr int window_frame_width = 16;
constexpr int window_frame_height = 64;

// How far a block of columns x rows is from 1.2 times taller than wide, as a
// ratio, so that too wide and too tall weigh the same.
double aspect_error(int columns, int rows) {
    return std::abs(std::log(static_cast<double>(rows) / columns / pixel_aspect));
}

// The better of two block sizes: the one nearer the pixel aspect; a tie keeps the first.
BlockScale nearer_aspect(BlockScale a, BlockScale b) {
    return aspect_error(b.columns, b.rows) < aspect_error(a.columns, a.rows) ? b : a;
}

// The whole column count, at least 1, that best matches `rows` rows.
int columns_for_rows(int rows) {
    const double ideal = rows / pixel_aspect;
    const int low = std::max(1, static_cast<int>(std::floor(ideal)));
    return nearer_aspect({low, rows}, {low + 1, rows}).columns;
}

// The whole row count, 1 to `most_rows`, that best matches `columns` columns.
int rows_for_columns(int columns, int most_rows) {
    const double ideal = columns * pixel_aspect;
    const int low = std::clamp(static_cast<int>(std::floor(ideal)), 1, most_rows);
    const int high = std::min(low + 1, most_rows);
    return nearer_aspect({columns, low}, {columns, high}).rows;
}

}  // namespace

Viewport fit_aspect(int output_width, int output_height, int aspect_width, int aspect_height) {
    if (output_width <= 0 || output_height <= 0 || aspect_width <= 0 || aspect_height <= 0)
        return {0, 0, 0, 0};
    // Compare the aspect against width:height with exact integers; round the
    // other side to the nearest pixel.
    const long long w = output_width, h = output_height, aw = aspect_width, ah = aspect_height;
    if (w * ah >= h * aw) {
        const int width = static_cast<int>((2 * h * aw + ah) / (2 * ah));
        return {(output_width - width) / 2, 0, width, output_height};
    }
    const int height = static_cast<int>((2 * w * ah + aw) / (2 * aw));
    return {0, (output_height - height) / 2, output_width, height};
}

Viewport fit_4_3(int output_width, int output_height) { return fit_aspect(output_width, output_height, 4, 3); }

BlockScale whole_block_scale(int output_width, int output_height) {
    const int most_columns = output_width / mode_width;
    const int most_rows = output_height / mode_height;
    if (most_columns < 1 || most_rows < 1) return {0, 0};
    const int columns = columns_for_rows(most_rows);
    if (columns <= most_columns) return {columns, most_rows};
    return {most_columns, rows_for_columns(most_columns, most_rows)};
}

Viewport whole_block_viewport(int output_width, int output_height) {
    const BlockScale blocks = whole_block_scale(output_width, output_height);
    if (blocks.columns == 0) return fit_4_3(output_width, output_height);
    const int width = mode_width * blocks.columns, height = mode_height * blocks.rows;
    return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

Placement place_picture(int output_width, int output_height, Scaling scaling) {
    if (scaling == Scaling::whole_blocks) return {whole_block_viewport(output_width, output_height), 0};
    // The smallest whole factor that covers the picture both ways: the linear
    // step then only shrinks, and a seam between two blocks spans less than
    // one output pixel, so at most one column or row is blended. (Growing
    // from the largest factor that fits would smear a seam over up to two.)
    const Viewport picture = fit_4_3(output_width, output_height);
    if (picture.width <= 0) return {picture, 0};
    const int prescale = std::max((picture.width + mode_width - 1) / mode_width,
                                  (picture.height + mode_height - 1) / mode_height);
    return {picture, prescale};
}

WindowSize default_window_size(int usable_width, int usable_height) {
    const BlockScale blocks =
        whole_block_scale(usable_width - window_frame_width, usable_height - window_frame_height);
    if (blocks.columns == 0) return {mode_width, mode_height};
    return {mode_width * blocks.columns, mode_height * blocks.rows};
}

}  // namespace video

namespace video {

WindowSize default_window_size(int usable_width, int usable_height, Scaling scaling) {
    if (scaling == Scaling::whole_blocks) return default_window_size(usable_width, usable_height);
    const Viewport fit = fit_4_3(usable_width - window_frame_width, usable_height - window_frame_height);
    if (fit.width < mode_width) return {mode_width, mode_width * 3 / 4};
    return {fit.width, fit.height};
}

}  // namespace video
