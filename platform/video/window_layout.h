// Where the 320x200 picture goes in a window of any size: the largest 4:3
// rectangle that fits, centred, with black bars on the other sides. A 320x200
// mode filled a 4:3 monitor, so its pixels are shown taller than wide.
#pragma once

namespace video {

struct Viewport {
    int x, y, width, height;
};

constexpr int default_window_width = 960;   // 3x the mode's width, 4:3
constexpr int default_window_height = 720;

// The 4:3 picture rectangle inside an output of width x height pixels.
Viewport fit_4_3(int output_width, int output_height);

}  // namespace video
