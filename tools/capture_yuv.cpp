// RGB565 frames as YUV 4:2:0 pictures (BT.709, limited range), scaled nearest into their bars.
#include "tools/capture_yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/video/frame_image.h"

namespace {

constexpr uint8_t black_luma = 16, neutral_chroma = 128;

// For each output position along one side: the source index under its
// centre inside the picture's span (the same rule as the PNG pictures, so
// every way out shows the same pixels), `outside` beyond it.
std::vector<int> sources_along(int output_length, int start, int span, int source_length, int outside) {
    std::vector<int> sources(static_cast<std::size_t>(output_length), outside);
    for (int i = 0; i < span; ++i) {
        const int at = start + i;
        if (at >= 0 && at < output_length)
            sources[at] = static_cast<int>((2LL * i + 1) * source_length / (2LL * span));
    }
    return sources;
}

uint8_t to_byte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

Yuv rgb565_to_yuv(uint16_t pixel) {
    const video::Rgb c = video::widen_rgb565(pixel);
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {to_byte(16 + 219 * y), to_byte(128 + 224 * (b - y) / 1.8556), to_byte(128 + 224 * (r - y) / 1.5748)};
}

YuvScaler::YuvScaler(int width, int height, const video::Viewport& picture)
    : width_(width),
      height_(height),
      luma_bytes_(static_cast<std::size_t>(width) * height),
      chroma_bytes_(static_cast<std::size_t>(width / 2) * (height / 2)),
      column_source_(sources_along(width, picture.x, picture.width, video::mode_width, bar_column)),
      row_source_(sources_along(height, picture.y, picture.height, video::mode_height, -1)),
      table_(65536) {
    for (int p = 0; p < 65536; ++p) table_[p] = rgb565_to_yuv(static_cast<uint16_t>(p));
    const uint8_t bar[3] = {black_luma, neutral_chroma, neutral_chroma};
    for (int plane = 0; plane < 3; ++plane) {
        planes_[plane].assign(static_cast<std::size_t>(row_stride) * (video::mode_height + 1), bar[plane]);
        if (plane > 0) pair_sums_[plane - 1].assign(static_cast<std::size_t>(width / 2) * (video::mode_height + 1), 0);
    }
}

void YuvScaler::convert(const uint16_t* frame, uint8_t* out) {
    // Each source pixel once through the table; the extra last row is all bar.
    for (int y = 0; y < video::mode_height; ++y)
        for (int x = 0; x < video::mode_width; ++x) {
            const Yuv c = table_[frame[y * video::mode_width + x]];
            const std::size_t at = static_cast<std::size_t>(y) * row_stride + x;
            planes_[0][at] = c.y;
            planes_[1][at] = c.cb;
            planes_[2][at] = c.cr;
        }
    const auto working_row = [](int source_row) { return source_row < 0 ? video::mode_height : source_row; };

    // Luma: each source row spread once, the rows that repeat it copied.
    int previous = -2;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = out + static_cast<std::size_t>(y) * width_;
        if (row_source_[y] == previous) {
            std::memcpy(row, row - width_, static_cast<std::size_t>(width_));
            continue;
        }
        previous = row_source_[y];
        const uint8_t* source = planes_[0].data() + static_cast<std::size_t>(working_row(previous)) * row_stride;
        for (int x = 0; x < width_; ++x) row[x] = source[column_source_[x]];
    }

    // Chroma: each sample is the average of the 2x2 output pixels it covers:
    // first the two columns summed per source row, then two such rows.
    const int chroma_width = width_ / 2;
    for (int plane = 0; plane < 2; ++plane) {
        std::vector<uint16_t>& sums = pair_sums_[plane];
        const std::vector<uint8_t>& values = planes_[plane + 1];
        for (int r = 0; r <= video::mode_height; ++r) {
            const uint8_t* source = values.data() + static_cast<std::size_t>(r) * row_stride;
            uint16_t* sum = sums.data() + static_cast<std::size_t>(r) * chroma_width;
            for (int i = 0; i < chroma_width; ++i)
                sum[i] = static_cast<uint16_t>(source[column_source_[2 * i]] + source[column_source_[2 * i + 1]]);
        }
        uint8_t* chroma = out + luma_bytes_ + plane * chroma_bytes_;
        int previous_top = -2, previous_bottom = -2;
        for (int j = 0; j < height_ / 2; ++j) {
            uint8_t* row = chroma + static_cast<std::size_t>(j) * chroma_width;
            const int top = working_row(row_source_[2 * j]), bottom = working_row(row_source_[2 * j + 1]);
            if (top == previous_top && bottom == previous_bottom) {
                std::memcpy(row, row - chroma_width, static_cast<std::size_t>(chroma_width));
                continue;
            }
            previous_top = top;
            previous_bottom = bottom;
            const uint16_t* a = sums.data() + static_cast<std::size_t>(top) * chroma_width;
            const uint16_t* b = sums.data() + static_cast<std::size_t>(bottom) * chroma_width;
            for (int i = 0; i < chroma_width; ++i) row[i] = static_cast<uint8_t>((a[i] + b[i] + 2) >> 2);
        }
    }
}
