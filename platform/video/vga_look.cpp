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

// The look at full strength.
constexpr double light_gamma = 2.2;       // signal levels to light and back: the display's
constexpr double dark_beam_width = 0.20;  // Gaussian sigma across the line, in line pitches, at no light
constexpr double bright_beam_width = 0.45;  // and at full light: the gaps close up
constexpr double edge_ramp = 0.5;         // a source pixel's edge along the line, in source pixels
constexpr double mask_swing = 0.12;       // the stripes' share of the light, where not saturated
constexpr double glow_share = 0.08;       // of each channel's light, spread around it
constexpr double glow_sigma = 2.0;        // source pixels across; down, the same size on screen
constexpr int beam_lines = 2 * mode_height;
constexpr int mask_pitch = 3;             // output columns per red, green, blue triad

// The light back to signal levels, v^(1/2.2), as a quartic in the light's
// fourth root, least-squares fitted: within 0.31 of a level of 255 everywhere
// in [0, 1], and with sqrt alone per pixel, which vectorises.
constexpr float encode_1 = 0.05121079f, encode_2 = 1.15189907f, encode_3 = -0.27841893f, encode_4 = 0.07539203f;

// exp and the natural logarithm from + - * / alone, so the look's tables
// come out the same in every build (they only shape the plans, per size).
double exp_of(double x) {
    int halvings = 0;
    while (x > 0.5 || x < -0.5) {
        x /= 2;
        ++halvings;
    }
    double term = 1, sum = 1;
    for (int n = 1; n < 16; ++n) {
        term *= x / n;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

double log_of(double x) {
    // x = m * 2^e with m in [0.75, 1.5); log m from its atanh series.
    int e = 0;
    while (x >= 1.5) {
        x /= 2;
        ++e;
    }
    while (x < 0.75) {
        x *= 2;
        --e;
    }
    const double z = (x - 1) / (x + 1), z2 = z * z;
    double term = z, sum = 0;
    for (int n = 1; n < 40; n += 2) {
        sum += term / n;
        term *= z2;
    }
    constexpr double ln2 = 0.69314718055994530942;
    return 2 * sum + e * ln2;
}

double power_of(double x, double y) { return x <= 0 ? 0 : exp_of(y * log_of(x)); }

// The normal distribution's cumulative share below x standard deviations
// (Abramowitz and Stegun 7.1.26 for erf, within 1.5e-7).
double normal_below(double x) {
    const double z = std::fabs(x) / std::sqrt(2.0);
    const double t = 1 / (1 + 0.3275911 * z);
    const double poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    const double erf = 1 - poly * exp_of(-z * z);
    return x >= 0 ? 0.5 + erf / 2 : 0.5 - erf / 2;
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Solves the 4x4 system a x = b in place (Gaussian elimination with pivoting).
void solve4(double a[4][4], double b[4], double x[4]) {
    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        for (int r = i + 1; r < 4; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        for (int c = 0; c < 4; ++c) std::swap(a[i][c], a[pivot][c]);
        std::swap(b[i], b[pivot]);
        for (int r = 0; r < 4; ++r) {
            if (r == i || a[i][i] == 0) continue;
            const double f = a[r][i] / a[i][i];
            for (int c = 0; c < 4; ++c) a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    for (int i = 0; i < 4; ++i) x[i] = a[i][i] == 0 ? 0 : b[i] / a[i][i];
}

// The share of a beam line's light (light v spread with sigma(v)) that falls
// on an output row spanning [top, bottom) in line pitches from the line's
// centre, per unit of the row's height, fitted as a cubic in v.
// Returns the largest share met, so lines too far to matter can be left out.
double fit_beam_share(double top, double bottom, double coefficients[4]) {
    double largest = 0;
    constexpr int samples = 17;
    double normal[4][4] = {}, right[4] = {};
    for (int i = 0; i < samples; ++i) {
        const double v = static_cast<double>(i) / (samples - 1);
        const double sigma = dark_beam_width + (bright_beam_width - dark_beam_width) * v;
        const double share = (normal_below(bottom / sigma) - normal_below(top / sigma)) / (bottom - top);
        largest = std::max(largest, share);
        double powers[4] = {1, v, v * v, v * v * v};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) normal[r][c] += powers[r] * powers[c];
            right[r] += powers[r] * share;
        }
    }
    solve4(normal, right, coefficients);
    return largest;
}

// The sharp picture's two source pixels for output position i of `span`
// (pre-scaled by a whole factor, then linear): the same rule as the window.
struct Step {
    int first, second;
    double weight;
};
Step sharp_step(int i, int span, int source_length, int prescale) {
    const double u = (i + 0.5) * (static_cast<double>(source_length) * prescale / span) - 0.5;
    const double base = std::floor(u);
    const int low = std::clamp(static_cast<int>(base), 0, source_length * prescale - 1);
    const int high = std::clamp(static_cast<int>(base) + 1, 0, source_length * prescale - 1);
    const int first = low / prescale, second = high / prescale;
    return {first, second, first == second ? 0.0 : u - base};
}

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

double vga_strength(int lines) { return smoothstep(vga_sharp_lines, vga_full_lines, lines); }

VgaLook::VgaLook(int width, int height)
    : width_(width),
      height_(height),
      picture_(place_picture(width, height, Scaling::sharp_4_3).picture),
      strength_(vga_strength(picture_.height)) {
    const int prescale = std::max(place_picture(width, height, Scaling::sharp_4_3).prescale, 1);
    for (int x = 0; x < picture_.width; ++x) {
        const Step s = sharp_step(x, picture_.width, mode_width, prescale);
        sharp_columns_.push_back({s.first, s.second, static_cast<int>(std::lround(s.weight * 256))});
    }
    for (int y = 0; y < picture_.height; ++y) {
        const Step s = sharp_step(y, picture_.height, mode_height, prescale);
        sharp_rows_.push_back({s.first, s.second, static_cast<int>(std::lround(s.weight * 256))});
    }
    for (auto& row : sharp_cache_) row.assign(static_cast<std::size_t>(picture_.width) * 3, 0);
    sharp_cached_[0] = sharp_cached_[1] = -1;
    if (strength_ <= 0) return;

    const double s = strength_;
    const double gamma = light_gamma;
    for (int level = 0; level < 64; ++level) {
        const Rgb wide = widen_rgb565(static_cast<uint16_t>((level & 31) << 11 | level << 5 | (level & 31)));
        const uint8_t channel[3] = {wide.r, wide.g, wide.b};
        for (int c = 0; c < 3; ++c) decode_[c][level] = static_cast<float>(power_of(channel[c] / 255.0, gamma));
    }

    // Along the line: the pixel's edge a short ramp, blended with the sharp step.
    const double ramp = edge_ramp * s + 1e-9;
    for (int x = 0; x < picture_.width; ++x) {
        const double t = (x + 0.5) * mode_width / picture_.width - 0.5;
        const double base = std::floor(t), f = t - base;
        const int source = std::clamp(static_cast<int>(base), 0, mode_width - 1);
        const double soft = smoothstep(0.5 - ramp / 2, 0.5 + ramp / 2, f);
        const SharpStep& sharp = sharp_columns_[x];
        const double sharp_weight = sharp.first == sharp.second ? (sharp.first > source ? 1.0 : 0.0)
                                                                : (sharp.first == source ? sharp.weight / 256.0 : 1.0);
        double weight = s * soft + (1 - s) * sharp_weight;
        if (base < 0) weight = 0;  // left of the first pixel's centre
        columns_.push_back({source, static_cast<float>(std::min(weight, 1.0))});
        glow_columns_.push_back({source, static_cast<float>(std::clamp(f, 0.0, 1.0) * (base >= 0))});
    }
    // The mask: each column's own channel lifted, the other two lowered, by
    // as much as keeps a triad's mean.
    mask_.resize(static_cast<std::size_t>(picture_.width) * 3);
    for (int x = 0; x < picture_.width; ++x)
        for (int c = 0; c < 3; ++c)
            mask_[x * 3 + c] = static_cast<float>(mask_swing * s * (x % mask_pitch == c ? 2.0 : -1.0));

    // Across the lines: each output row's share of the beam lines near it.
    const double pitch = static_cast<double>(picture_.height) / beam_lines;  // output rows per line
    const double beam_weight = s * (1 - glow_share * s);
    for (int y = 0; y < picture_.height; ++y) {
        RowPlan plan{};
        const auto add = [&plan](int source, const double c[4]) {
            int term = 0;
            while (term < plan.terms && plan.source[term] != source) ++term;
            if (term == plan.terms) {
                plan.source[plan.terms++] = source;
            }
            for (int k = 0; k < 4; ++k) plan.coefficients[term][k] += static_cast<float>(c[k]);
        };
        const double top = y / pitch, bottom = (y + 1) / pitch;  // in line pitches from the picture's top
        const int nearest = static_cast<int>(std::floor((y + 0.5) / pitch));
        for (int line = nearest - 2; line <= nearest + 2; ++line) {
            if (line < 0 || line >= beam_lines) continue;
            double c[4];
            // Under a thousandth of the line's light: less than a level anywhere.
            if (fit_beam_share(top - (line + 0.5), bottom - (line + 0.5), c) < 1e-3) continue;
            for (double& k : c) k *= beam_weight;
            add(line / 2, c);
        }
        const SharpStep& sharp = sharp_rows_[y];
        const double flat = (1 - s) * (1 - glow_share * s);
        const double first[4] = {flat * (256 - sharp.weight) / 256.0, 0, 0, 0};
        const double second[4] = {flat * sharp.weight / 256.0, 0, 0, 0};
        if (flat > 0) {
            add(sharp.first, first);
            if (sharp.weight > 0) add(sharp.second, second);
        }
        // The glow: linear between source rows.
        const double v = (y + 0.5) * mode_height / picture_.height - 0.5;
        const double base = std::floor(v);
        plan.glow_rows[0] = std::clamp(static_cast<int>(base), 0, mode_height - 1);
        plan.glow_rows[1] = std::clamp(static_cast<int>(base) + 1, 0, mode_height - 1);
        plan.glow_weight = static_cast<float>(v - base);
        rows_.push_back(plan);
    }

    // The glow's kernels: Gaussian, across in source pixels, down in rows
    // 1.2 times taller.
    const double sigmas[2] = {glow_sigma, glow_sigma / 1.2};
    for (int axis = 0; axis < 2; ++axis) {
        glow_radius_[axis] = std::min(15, static_cast<int>(std::ceil(3 * sigmas[axis])));
        double sum = 0;
        for (int i = 0; i <= glow_radius_[axis]; ++i) {
            const double w = exp_of(-0.5 * i * i / (sigmas[axis] * sigmas[axis]));
            glow_kernel_[axis][i] = static_cast<float>(w);
            sum += i == 0 ? w : 2 * w;
        }
        for (int i = 0; i <= glow_radius_[axis]; ++i)
            glow_kernel_[axis][i] = static_cast<float>(glow_kernel_[axis][i] / sum * (axis == 0 ? glow_share * s : 1));
    }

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
    if (strength_ > 0) prepare_frame(frame);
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
    if (strength_ <= 0) {
        draw_sharp(frame, rgb, first, end);
        return;
    }
    for (int y = first; y < end; ++y)
        draw_row(prepared, rows_[y], rgb + (picture_.y + y) * row_bytes + static_cast<std::size_t>(picture_.x) * 3);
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
            const SharpStep& step = sharp_columns_[x];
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
        const SharpStep& step = sharp_rows_[y];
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
        light_[i * 3 + 0] = decode_[0][(p >> 11) & 31];
        light_[i * 3 + 1] = decode_[1][(p >> 5) & 63];
        light_[i * 3 + 2] = decode_[2][p & 31];
    }
    // Across, then down; edges clamped.
    const int across = glow_radius_[0], down = glow_radius_[1];
    for (int y = 0; y < mode_height; ++y) {
        const float* in = light_.data() + y * mode_width * 3;
        float* out = scratch_.data() + y * mode_width * 3;
        for (int x = 0; x < mode_width; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = glow_kernel_[0][0] * in[x * 3 + c];
                for (int i = 1; i <= across; ++i)
                    sum += glow_kernel_[0][i] * (in[std::max(x - i, 0) * 3 + c] + in[std::min(x + i, mode_width - 1) * 3 + c]);
                out[x * 3 + c] = sum;
            }
    }
    const int values = mode_width * 3;
    for (int y = 0; y < mode_height; ++y) {
        float* out = glow_.data() + y * values;
        const float* centre = scratch_.data() + y * values;
        for (int i = 0; i < values; ++i) out[i] = glow_kernel_[1][0] * centre[i];
        for (int k = 1; k <= down; ++k) {
            const float* above = scratch_.data() + std::max(y - k, 0) * values;
            const float* below = scratch_.data() + std::min(y + k, mode_height - 1) * values;
            const float w = glow_kernel_[1][k];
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
        const ColumnPlan& column = columns_[x];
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
        const ColumnPlan& column = glow_columns_[x];
        const float w = column.next_weight;
        const int a = column.source * 3, b = std::min(column.source + 1, mode_width - 1) * 3;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = in[a + c] + w * (in[b + c] - in[a + c]);
    }
    return row.data();
}

void VgaLook::draw_row(const VgaLook& prepared, const RowPlan& plan, uint8_t* out) {
    const float* glow[2] = {glow_row(prepared, plan.glow_rows[0]), glow_row(prepared, plan.glow_rows[1])};
    const float* beams[3] = {nullptr, nullptr, nullptr};
    for (int term = 0; term < plan.terms; ++term) beams[term] = beam_row(prepared, plan.source[term]);
    shade_row(glow, plan.glow_weight, plan.terms, beams, plan.coefficients, mask_.data(), out, picture_.width * 3);
}

}  // namespace video
