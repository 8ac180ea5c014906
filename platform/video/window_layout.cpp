#include "platform/video/window_layout.h"

namespace video {

Viewport fit_4_3(int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0) return {0, 0, 0, 0};
    // Compare 4:3 against width:height with exact integers; round the other
    // side to the nearest pixel.
    const long long w = output_width, h = output_height;
    if (w * 3 >= h * 4) {
        const int width = static_cast<int>((h * 4 + 1) / 3);
        return {(output_width - width) / 2, 0, width, output_height};
    }
    const int height = static_cast<int>((w * 3 + 2) / 4);
    return {0, (output_height - height) / 2, output_width, height};
}

}  // namespace video
