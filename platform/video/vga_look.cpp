// The vga look drawn on the CPU: plans per output row and column made once
// per size, then per frame the source's light, its glow, and a few
// multiply-adds per output channel.
#include "platform/video/vga_look.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/video/frame_image.h"
#include "platform/video/vector_clones.h"

namespace video {

namespace {

// The light back to signal levels, v^(1/2.2), as a quartic in the light's
// fourth root, least-squares fitted: within 0.31 of a level of 255 everywhere
// in [0, 1], and with sqrt alone per pixel, which vectorises.
constexpr float encode_1 = 0.05121079f, encode_2 = 1.15189907f, encode_3 = -0.27841893f, encode_4 = 0.07539203f;

// The light of one output channel value, after the mask, encoded to a level
// (as a float, rounded and clamped: the caller truncates it).
inline __attribute__((always_inline)) float encode_light(float o, float mask) {
    o = o > 0.0f ? o : 0.0f;
    o = o < 1.0f ? o : 1.0f;
    o = o + mask * o * (1.0f - o);  // stays in [0, 1] for a swing up to 1
    const float w = std::sqrt(std::sqrt(o));
    const float code = 255.0f * w * (encode_1 + w * (encode_2 + w * (encode_3 + w * encode_4))) + 0.5f;
    return code < 255.0f ? code : 255.0f;
}

// The row's light from the glow and `Terms` beam terms, then encoded: one
// pass over the row, each value's arithmetic in the same order whatever the
// number of terms, so the loop vectorises for every row.
template <int Terms>
inline __attribute__((always_inline)) void shade_terms(const float* __restrict g0, const float* __restrict g1,
                                                       float t, const float* const beams[3],
                                                       const float coefficients[3][4], const float* __restrict mask,
                                                       uint8_t* __restrict out, int n) {
    const float* __restrict v0 = beams[0];
    const float* __restrict v1 = beams[1];
    const float* __restrict v2 = beams[2];
    const float a0 = coefficients[0][0], a1 = coefficients[0][1], a2 = coefficients[0][2], a3 = coefficients[0][3];
    const float b0 = coefficients[1][0], b1 = coefficients[1][1], b2 = coefficients[1][2], b3 = coefficients[1][3];
    const float c0 = coefficients[2][0], c1 = coefficients[2][1], c2 = coefficients[2][2], c3 = coefficients[2][3];
    for (int i = 0; i < n; ++i) {
        float light = g0[i] + t * (g1[i] - g0[i]);
        if constexpr (Terms >= 1) {
            const float x = v0[i];
            light += x * (a0 + x * (a1 + x * (a2 + x * a3)));
        }
        if constexpr (Terms >= 2) {
            const float x = v1[i];
            light += x * (b0 + x * (b1 + x * (b2 + x * b3)));
        }
        if constexpr (Terms >= 3) {
            const float x = v2[i];
            light += x * (c0 + x * (c1 + x * (c2 + x * c3)));
        }
        out[i] = static_cast<uint8_t>(static_cast<int>(encode_light(light, mask[i])));
    }
}

// One output row: the glow between its two rows, each beam term's cubic,
// the mask, then the light encoded to levels. Built a second time for AVX2
// where the machine has it (the same operations, so the same results).
ZANDRIK_VECTOR_CLONES
void shade_row(const float* const glow[2], float glow_weight, int terms, const float* const beams[3],
               const float coefficients[3][4], const float* mask, uint8_t* out, int n) {
    switch (terms) {
    case 0: shade_terms<0>(glow[0], glow[1], glow_weight, beams, coefficients, mask, out, n); break;
    case 1: shade_terms<1>(glow[0], glow[1], glow_weight, beams, coefficients, mask, out, n); break;
    case 2: shade_terms<2>(glow[0], glow[1], glow_weight, beams, coefficients, mask, out, n); break;
    default: shade_terms<3>(glow[0], glow[1], glow_weight, beams, coefficients, mask, out, n); break;
    }
}

}  // namespace

VgaLook::VgaLook(int width, int height)
    : width_(width), height_(height), plans_(make_vga_plans(width, height)), picture_(plans_.picture) {
    for (auto& row : sharp_cache_) row.assign(static_cast<std::size_t>(picture_.width) * 3, 0);
    sharp_cached_[0] = sharp_cached_[1] = -1;
    if (plans_.strength <= 0) return;
    light_.resize(mode_width * mode_height * 3);
    glow_.resize(light_.size());
    scratch_.resize(light_.size());
    for (int i = 0; i < cached_rows; ++i) {
        beam_cache_[i].resize(static_cast<std::size_t>(picture_.width) * 3);
        glow_cache_[i].resize(static_cast<std::size_t>(picture_.width) * 3);
    }
}

void VgaLook::draw_rows(const uint16_t* frame, uint8_t* rgb, int first_row, int end_row) {
    prepare(frame);
    draw_prepared_rows(*this, frame, rgb, first_row, end_row);
}

void VgaLook::prepare(const uint16_t* frame) {
    if (plans_.strength > 0) prepare_frame(frame);
    // Unique among all looks, so a band's caches never pass for another frame's.
    static std::atomic<unsigned> frames_prepared{0};
    frame_serial_ = ++frames_prepared;
    forget_rows();
}

void VgaLook::forget_rows() {
    for (int i = 0; i < cached_rows; ++i) beam_cached_[i] = glow_cached_[i] = -1;
    sharp_cached_[0] = sharp_cached_[1] = -1;
}

void VgaLook::draw_prepared_rows(const VgaLook& prepared, const uint16_t* frame, uint8_t* rgb, int first_row,
                                 int end_row) {
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, height_);
    // The bars.
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 3;
    for (int y = first_row; y < end_row; ++y) {
        uint8_t* row = rgb + y * row_bytes;
        if (y < picture_.y || y >= picture_.y + picture_.height) {
            std::memset(row, 0, row_bytes);
            continue;
        }
        std::memset(row, 0, static_cast<std::size_t>(picture_.x) * 3);
        const int right = picture_.x + picture_.width;
        std::memset(row + static_cast<std::size_t>(right) * 3, 0, static_cast<std::size_t>(width_ - right) * 3);
    }
    // The picture's rows among them.
    const int first = std::max(first_row - picture_.y, 0);
    const int end = std::min(end_row - picture_.y, picture_.height);
    if (first >= end) return;
    if (prepared.frame_serial_ != frame_serial_) {
        forget_rows();
        frame_serial_ = prepared.frame_serial_;
    }
    if (plans_.strength <= 0) {
        draw_sharp(frame, rgb, first, end);
        return;
    }
    for (int y = first; y < end; ++y)
        draw_row(prepared, plans_.rows[y], rgb + (picture_.y + y) * row_bytes + static_cast<std::size_t>(picture_.x) * 3);
}

// Blocks of a whole factor, then linear to the picture's size, in 8-bit
// values as the window's texture filter does it.
void VgaLook::draw_sharp(const uint16_t* frame, uint8_t* rgb, int first, int end) {
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 3;
    const auto spread = [&](int source_row) -> const uint16_t* {
        const int slot = source_row & 1;
        std::vector<uint16_t>& row = sharp_cache_[slot];
        if (sharp_cached_[slot] == source_row) return row.data();
        sharp_cached_[slot] = source_row;
        const uint16_t* pixels = frame + source_row * mode_width;
        for (int x = 0; x < picture_.width; ++x) {
            const VgaSharpStep& step = plans_.sharp_columns[x];
            const Rgb a = widen_rgb565(pixels[step.first]), b = widen_rgb565(pixels[step.second]);
            const int w = step.weight;
            row[x * 3 + 0] = static_cast<uint16_t>(a.r * (256 - w) + b.r * w);
            row[x * 3 + 1] = static_cast<uint16_t>(a.g * (256 - w) + b.g * w);
            row[x * 3 + 2] = static_cast<uint16_t>(a.b * (256 - w) + b.b * w);
        }
        return row.data();
    };
    const int values = picture_.width * 3;
    for (int y = first; y < end; ++y) {
        const VgaSharpStep& step = plans_.sharp_rows[y];
        const uint16_t* first = spread(step.first);
        const uint16_t* second = spread(step.second);
        uint8_t* out = rgb + (picture_.y + y) * row_bytes + static_cast<std::size_t>(picture_.x) * 3;
        const unsigned w = static_cast<unsigned>(step.weight);
        for (int i = 0; i < values; ++i)
            out[i] = static_cast<uint8_t>((first[i] * (256 - w) + second[i] * w + (1u << 15)) >> 16);
    }
}

// The frame's light per channel, and its glow (separable Gaussian).
void VgaLook::prepare_frame(const uint16_t* frame) {
    for (int i = 0; i < mode_width * mode_height; ++i) {
        const uint16_t p = frame[i];
        light_[i * 3 + 0] = plans_.decode[0][(p >> 11) & 31];
        light_[i * 3 + 1] = plans_.decode[1][(p >> 5) & 63];
        light_[i * 3 + 2] = plans_.decode[2][p & 31];
    }
    // Across, then down; edges clamped.
    const int across = plans_.glow_radius[0], down = plans_.glow_radius[1];
    for (int y = 0; y < mode_height; ++y) {
        const float* in = light_.data() + y * mode_width * 3;
        float* out = scratch_.data() + y * mode_width * 3;
        for (int x = 0; x < mode_width; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = plans_.glow_kernel[0][0] * in[x * 3 + c];
                for (int i = 1; i <= across; ++i)
                    sum += plans_.glow_kernel[0][i] * (in[std::max(x - i, 0) * 3 + c] + in[std::min(x + i, mode_width - 1) * 3 + c]);
                out[x * 3 + c] = sum;
            }
    }
    const int values = mode_width * 3;
    for (int y = 0; y < mode_height; ++y) {
        float* out = glow_.data() + y * values;
        const float* centre = scratch_.data() + y * values;
        for (int i = 0; i < values; ++i) out[i] = plans_.glow_kernel[1][0] * centre[i];
        for (int k = 1; k <= down; ++k) {
            const float* above = scratch_.data() + std::max(y - k, 0) * values;
            const float* below = scratch_.data() + std::min(y + k, mode_height - 1) * values;
            const float w = plans_.glow_kernel[1][k];
            for (int i = 0; i < values; ++i) out[i] += w * (above[i] + below[i]);
        }
    }
}

const float* VgaLook::beam_row(const VgaLook& prepared, int source_row) {
    const int slot = source_row % cached_rows;
    std::vector<float>& row = beam_cache_[slot];
    if (beam_cached_[slot] == source_row) return row.data();
    beam_cached_[slot] = source_row;
    const float* in = prepared.light_.data() + source_row * mode_width * 3;
    for (int x = 0; x < picture_.width; ++x) {
        const VgaColumnPlan& column = plans_.columns[x];
        const float w = column.next_weight;
        const int a = column.source * 3, b = std::min(column.source + 1, mode_width - 1) * 3;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = in[a + c] + w * (in[b + c] - in[a + c]);
    }
    return row.data();
}

const float* VgaLook::glow_row(const VgaLook& prepared, int source_row) {
    const int slot = source_row % cached_rows;
    std::vector<float>& row = glow_cache_[slot];
    if (glow_cached_[slot] == source_row) return row.data();
    glow_cached_[slot] = source_row;
    const float* in = prepared.glow_.data() + source_row * mode_width * 3;
    for (int x = 0; x < picture_.width; ++x) {
        const VgaColumnPlan& column = plans_.glow_columns[x];
        const float w = column.next_weight;
        const int a = column.source * 3, b = std::min(column.source + 1, mode_width - 1) * 3;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = in[a + c] + w * (in[b + c] - in[a + c]);
    }
    return row.data();
}

void VgaLook::draw_row(const VgaLook& prepared, const VgaRowPlan& plan, uint8_t* out) {
    const float* glow[2] = {glow_row(prepared, plan.glow_rows[0]), glow_row(prepared, plan.glow_rows[1])};
    const float* beams[3] = {nullptr, nullptr, nullptr};
    for (int term = 0; term < plan.terms; ++term) beams[term] = beam_row(prepared, plan.source[term]);
    shade_row(glow, plan.glow_weight, plan.terms, beams, plan.coefficients, plans_.mask.data(), out, picture_.width * 3);
}

}  // namespace video
