// The picture sequence part: ten full-screen pictures flashed in time with
// the music. Every synchronisation event switches to the next picture, which
// shows at its full colours and fades to black within 32 ticks; the very
// first picture fades in from white. Runs until song position 27.
//
// The frame is exposed so tests and benchmarks can drive it with chosen
// timing globals, without the clock.
#pragma once

#include <cstdint>

namespace pictures {

constexpr int picture_count = 10;
constexpr int level_count = 64;      // 32 from black to the colours, 32 on to white
constexpr int colour_level = 32;     // the unchanged colours
constexpr int end_position = 27;

// State of one run, reset at its start.
struct FrameState {
    uint8_t index = 0;       // picture shown, 0 to 9
    int32_t fade_end = 64;   // tick at which the fade reaches black
};

// Palette indices of picture `index` (0 to 9), valid between
// pictures_part.init and .release; tests may overwrite them.
uint8_t* picture(int index);

// Level of the frame at `ticks`: fade_end - ticks held within 0..63.
int32_t fade_level(const FrameState& state, uint32_t ticks);

// One frame: takes a pending sync (any value) as the next picture, then looks
// every pixel up at the fade level into `screen` (320x200 RGB565).
void draw_pictures_frame(FrameState& state, uint16_t* screen);

}  // namespace pictures
