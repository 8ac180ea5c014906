// The vga look's plans for an output size: where each output row and
// column takes its light from, and how much.
#include "platform/video/vga_plans.h"

#include <algorithm>
#include <cmath>

#include "platform/video/frame_image.h"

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

}  // namespace

double vga_strength(int lines) { return smoothstep(vga_sharp_lines, vga_full_lines, lines); }

VgaPlans make_vga_plans(int width, int height) {
    VgaPlans p;
    const Placement place = place_picture(width, height, Scaling::sharp_4_3);
    p.picture = place.picture;
    p.strength = vga_strength(p.picture.height);
    const int prescale = std::max(place.prescale, 1);
    for (int x = 0; x < p.picture.width; ++x) {
        const Step s = sharp_step(x, p.picture.width, mode_width, prescale);
        p.sharp_columns.push_back({s.first, s.second, static_cast<int>(std::lround(s.weight * 256))});
    }
    for (int y = 0; y < p.picture.height; ++y) {
        const Step s = sharp_step(y, p.picture.height, mode_height, prescale);
        p.sharp_rows.push_back({s.first, s.second, static_cast<int>(std::lround(s.weight * 256))});
    }
    if (p.strength <= 0) return p;

    const double s = p.strength;
    const double gamma = light_gamma;
    for (int level = 0; level < 64; ++level) {
        const Rgb wide = widen_rgb565(static_cast<uint16_t>((level & 31) << 11 | level << 5 | (level & 31)));
        const uint8_t channel[3] = {wide.r, wide.g, wide.b};
        for (int c = 0; c < 3; ++c) p.decode[c][level] = static_cast<float>(power_of(channel[c] / 255.0, gamma));
    }

    // Along the line: the pixel's edge a short ramp, blended with the sharp step.
    const double ramp = edge_ramp * s + 1e-9;
    for (int x = 0; x < p.picture.width; ++x) {
        const double t = (x + 0.5) * mode_width / p.picture.width - 0.5;
        const double base = std::floor(t), f = t - base;
        const int source = std::clamp(static_cast<int>(base), 0, mode_width - 1);
        const double soft = smoothstep(0.5 - ramp / 2, 0.5 + ramp / 2, f);
        const VgaSharpStep& sharp = p.sharp_columns[x];
        const double sharp_weight = sharp.first == sharp.second ? (sharp.first > source ? 1.0 : 0.0)
                                                                : (sharp.first == source ? sharp.weight / 256.0 : 1.0);
        double weight = s * soft + (1 - s) * sharp_weight;
        if (base < 0) weight = 0;  // left of the first pixel's centre
        p.columns.push_back({source, static_cast<float>(std::min(weight, 1.0))});
        p.glow_columns.push_back({source, static_cast<float>(std::clamp(f, 0.0, 1.0) * (base >= 0))});
    }
    // The mask: each column's own channel lifted, the other two lowered, by
    // as much as keeps a triad's mean.
    p.mask.resize(static_cast<std::size_t>(p.picture.width) * 3);
    for (int x = 0; x < p.picture.width; ++x)
        for (int c = 0; c < 3; ++c)
            p.mask[x * 3 + c] = static_cast<float>(mask_swing * s * (x % mask_pitch == c ? 2.0 : -1.0));

    // Across the lines: each output row's share of the beam lines near it.
    const double pitch = static_cast<double>(p.picture.height) / beam_lines;  // output rows per line
    const double beam_weight = s * (1 - glow_share * s);
    for (int y = 0; y < p.picture.height; ++y) {
        VgaRowPlan plan{};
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
        const VgaSharpStep& sharp = p.sharp_rows[y];
        const double flat = (1 - s) * (1 - glow_share * s);
        const double first[4] = {flat * (256 - sharp.weight) / 256.0, 0, 0, 0};
        const double second[4] = {flat * sharp.weight / 256.0, 0, 0, 0};
        if (flat > 0) {
            add(sharp.first, first);
            if (sharp.weight > 0) add(sharp.second, second);
        }
        // The glow: linear between source rows.
        const double v = (y + 0.5) * mode_height / p.picture.height - 0.5;
        const double base = std::floor(v);
        plan.glow_rows[0] = std::clamp(static_cast<int>(base), 0, mode_height - 1);
        plan.glow_rows[1] = std::clamp(static_cast<int>(base) + 1, 0, mode_height - 1);
        plan.glow_weight = static_cast<float>(v - base);
        p.rows.push_back(plan);
    }

    // The glow's kernels: Gaussian, across in source pixels, down in rows
    // 1.2 times taller.
    const double sigmas[2] = {glow_sigma, glow_sigma / 1.2};
    for (int axis = 0; axis < 2; ++axis) {
        p.glow_radius[axis] = std::min(15, static_cast<int>(std::ceil(3 * sigmas[axis])));
        double sum = 0;
        for (int i = 0; i <= p.glow_radius[axis]; ++i) {
            const double w = exp_of(-0.5 * i * i / (sigmas[axis] * sigmas[axis]));
            p.glow_kernel[axis][i] = static_cast<float>(w);
            sum += i == 0 ? w : 2 * w;
        }
        for (int i = 0; i <= p.glow_radius[axis]; ++i)
            p.glow_kernel[axis][i] = static_cast<float>(p.glow_kernel[axis][i] / sum * (axis == 0 ? glow_share * s : 1));
    }

    return p;
}

}  // namespace video
