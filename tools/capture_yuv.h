// The 320x200 RGB565 frame as one picture of a YUV 4:2:0 video (BT.709,
// limited range, as H.264 players expect of high-definition video): nearest
// neighbour into the picture's place, black bars around it, each chroma
// sample the average of the 2x2 pixels it covers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video/window_layout.h"

struct Yuv {
    uint8_t y, cb, cr;
};

// One RGB565 colour in BT.709 limited range (Y 16..235, Cb and Cr 16..240).
Yuv rgb565_to_yuv(uint16_t pixel);

class YuvScaler {
public:
    // A width x height video (both even) with the frame shown at `picture`.
    YuvScaler(int width, int height, const video::Viewport& picture);

    std::size_t frame_bytes() const { return luma_bytes_ + 2 * chroma_bytes_; }
    // Writes the Y plane, then Cb, then Cr, into `out` (frame_bytes() long).
    void convert(const uint16_t* frame, uint8_t* out);

private:
    // Source columns run 0..319; column 320 of every working row holds the
    // bars' colour, so output columns in a bar read it without a test.
    static constexpr int bar_column = 320;
    static constexpr int row_stride = 321;

    int width_, height_;
    std::size_t luma_bytes_, chroma_bytes_;
    std::vector<int> column_source_;  // per output column: source column, bar_column in the bars
    std::vector<int> row_source_;     // per output row: source row, -1 in the bars
    std::vector<Yuv> table_;          // all 65536 colours
    std::vector<uint8_t> planes_[3];  // the current frame per source pixel: Y, Cb, Cr rows of row_stride
    std::vector<uint16_t> pair_sums_[2];  // per source row, chroma column: Cb or Cr of its two columns, summed
};
