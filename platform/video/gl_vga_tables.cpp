// The vga look's plans as the shader's float textures, made by the same rules as vga_look.cpp (its constants repeated here).
#include "platform/video/gl_vga_tables.h"

#include <algorithm>
#include <cmath>

#include "platform/video/frame_image.h"
#include "platform/video/vga_look.h"

namespace video {

namespace {

// The look at full strength: as in vga_look.cpp.
constexpr double light_gamma = 2.2;
constexpr double dark_beam_width = 0.20;
constexpr double bright_beam_width = 0.45;
constexpr double edge_ramp = 0.5;
constexpr double glow_share = 0.08;
constexpr double glow_sigma = 2.0;
constexpr int beam_lines = 2 * mode_height;

// exp and log from + - * / alone, so the tables are the CPU look's in every build.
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

// A beam line's share of light on an output row [top, bottom) in line
// pitches from its centre, per unit of height, as a cubic in the light v;
// returns the largest share met.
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

VgaTables make_vga_tables(int width, int height) {
    VgaTables t;
    t.width = width;
    t.height = height;
    const Placement place = place_picture(width, height, Scaling::sharp_4_3);
    t.picture = place.picture;
    t.strength = vga_strength(t.picture.height);
    const int prescale = std::max(place.prescale, 1);
    const int w = t.picture.width, h = t.picture.height;
    t.rows.assign(static_cast<std::size_t>(h) * VgaTables::rows_texels * 4, 0.0f);
    t.columns.assign(static_cast<std::size_t>(w) * 2 * 4, 0.0f);
    const double s = t.strength;

    // The sharp steps, in both (the faded look's flat terms use them too).
    std::vector<int> sharp_column_weight(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        const Step step = sharp_step(x, w, mode_width, prescale);
        const int weight = static_cast<int>(std::lround(step.weight * 256));
        sharp_column_weight[static_cast<std::size_t>(x)] = weight;
        float* texel = &t.columns[(static_cast<std::size_t>(w) + x) * 4];
        texel[0] = static_cast<float>(step.first);
        texel[1] = static_cast<float>(step.second);
        texel[2] = static_cast<float>(weight);
    }
    std::vector<Step> sharp_rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        Step step = sharp_step(y, h, mode_height, prescale);
        step.weight = static_cast<double>(std::lround(step.weight * 256));
        sharp_rows[static_cast<std::size_t>(y)] = step;
        float* texel = &t.rows[(static_cast<std::size_t>(y) * VgaTables::rows_texels + 5) * 4];
        texel[0] = static_cast<float>(step.first);
        texel[1] = static_cast<float>(step.second);
        texel[2] = static_cast<float>(step.weight);
    }
    if (s <= 0) return t;

    for (int level = 0; level < 64; ++level) {
        const Rgb wide = widen_rgb565(static_cast<uint16_t>((level & 31) << 11 | level << 5 | (level & 31)));
        const uint8_t channel[3] = {wide.r, wide.g, wide.b};
        for (int c = 0; c < 3; ++c) t.decode[c][level] = static_cast<float>(power_of(channel[c] / 255.0, light_gamma));
    }

    // Along the line: the pixel's edge a short ramp, blended with the sharp step.
    const double ramp = edge_ramp * s + 1e-9;
    for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5) * mode_width / w - 0.5;
        const double base = std::floor(u), f = u - base;
        const int source = std::clamp(static_cast<int>(base), 0, mode_width - 1);
        const double soft = smoothstep(0.5 - ramp / 2, 0.5 + ramp / 2, f);
        const float* sharp = &t.columns[(static_cast<std::size_t>(w) + x) * 4];
        const int sharp_first = static_cast<int>(sharp[0]), sharp_second = static_cast<int>(sharp[1]);
        const double sharp_weight = sharp_first == sharp_second
                                        ? (sharp_first > source ? 1.0 : 0.0)
                                        : (sharp_first == source ? sharp_column_weight[static_cast<std::size_t>(x)] / 256.0 : 1.0);
        double weight = s * soft + (1 - s) * sharp_weight;
        if (base < 0) weight = 0;
        float* texel = &t.columns[static_cast<std::size_t>(x) * 4];
        texel[0] = static_cast<float>(source);
        texel[1] = static_cast<float>(std::min(weight, 1.0));
        texel[2] = static_cast<float>(std::clamp(f, 0.0, 1.0) * (base >= 0));
    }

    // Across the lines: each output row's share of the beam lines near it.
    const double pitch = static_cast<double>(h) / beam_lines;
    const double beam_weight = s * (1 - glow_share * s);
    for (int y = 0; y < h; ++y) {
        int terms = 0;
        int source[3] = {0, 0, 0};
        float coefficients[3][4] = {};
        const auto add = [&](int row, const double c[4]) {
            int term = 0;
            while (term < terms && source[term] != row) ++term;
            if (term == terms) source[terms++] = row;
            for (int k = 0; k < 4; ++k) coefficients[term][k] += static_cast<float>(c[k]);
        };
        const double top = y / pitch, bottom = (y + 1) / pitch;
        const int nearest = static_cast<int>(std::floor((y + 0.5) / pitch));
        for (int line = nearest - 2; line <= nearest + 2; ++line) {
            if (line < 0 || line >= beam_lines) continue;
            double c[4];
            if (fit_beam_share(top - (line + 0.5), bottom - (line + 0.5), c) < 1e-3) continue;
            for (double& k : c) k *= beam_weight;
            add(line / 2, c);
        }
        const Step& sharp = sharp_rows[static_cast<std::size_t>(y)];
        const double flat = (1 - s) * (1 - glow_share * s);
        const double first[4] = {flat * (256 - sharp.weight) / 256.0, 0, 0, 0};
        const double second[4] = {flat * sharp.weight / 256.0, 0, 0, 0};
        if (flat > 0) {
            add(sharp.first, first);
            if (sharp.weight > 0) add(sharp.second, second);
        }
        const double v = (y + 0.5) * mode_height / h - 0.5;
        const double base = std::floor(v);
        float* texel = &t.rows[static_cast<std::size_t>(y) * VgaTables::rows_texels * 4];
        texel[0] = static_cast<float>(terms);
        for (int term = 0; term < 3; ++term) {
            texel[1 + term] = static_cast<float>(source[term]);
            for (int k = 0; k < 4; ++k) texel[4 * (1 + term) + k] = coefficients[term][k];
        }
        texel[16] = static_cast<float>(std::clamp(static_cast<int>(base), 0, mode_height - 1));
        texel[17] = static_cast<float>(std::clamp(static_cast<int>(base) + 1, 0, mode_height - 1));
        texel[18] = static_cast<float>(v - base);
    }

    const double sigmas[2] = {glow_sigma, glow_sigma / 1.2};
    for (int axis = 0; axis < 2; ++axis) {
        t.glow_radius[axis] = std::min(15, static_cast<int>(std::ceil(3 * sigmas[axis])));
        double sum = 0;
        for (int i = 0; i <= t.glow_radius[axis]; ++i) {
            const double g = exp_of(-0.5 * i * i / (sigmas[axis] * sigmas[axis]));
            t.glow_kernel[axis][i] = static_cast<float>(g);
            sum += i == 0 ? g : 2 * g;
        }
        for (int i = 0; i <= t.glow_radius[axis]; ++i)
            t.glow_kernel[axis][i] = static_cast<float>(t.glow_kernel[axis][i] / sum * (axis == 0 ? glow_share * s : 1));
    }
    return t;
}

}  // namespace video
