// The forge's drawing kit: see art.h.
#include "forge/art.h"

#include <algorithm>
#include <cmath>

namespace art {

// Colour, raster and noise tools that share two conventions: colours run 0..63, and pixel
// coordinates put centres at +0.5, so Image::paint and Layer agree on positions. A Layer gathers
// polygon fills in a finer sample grid, and composite then averages them onto an Image; quantise
// finally turns the Image into indices of a palette such as PaletteBuilder fills. The noise
// functions derive their values from hash01 on wrapped lattice indices, so they tile and depend
// only on their arguments. Rng is the one generator here that carries state from call to call.
Rgb clamp(Rgb c) {
    return {std::clamp(c.r, 0.0f, 63.0f), std::clamp(c.g, 0.0f, 63.0f), std::clamp(c.b, 0.0f, 63.0f)};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The edges must differ, since their difference is the divisor. edge0 may be the larger one, which
// gives a falling curve: with edges 1 and 0, v = 0.25 gives t = 0.75.
float smoothstep(float edge0, float edge1, float v) {
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Needs at least one stop; t outside the stops takes the end colour.
Rgb sample(const Gradient& gradient, float t) {
    if (t <= gradient.front().t) return gradient.front().colour;
    for (size_t i = 1; i < gradient.size(); ++i) {
        if (t <= gradient[i].t) {
            const Stop& a = gradient[i - 1];
            const Stop& b = gradient[i];
            // The earlier tests failed for stop i - 1, so t > a.t and the divisor is above 0 even
            // when two stops share a t. With stops at 0.2 and 0.6, t = 0.3 mixes in a quarter of
            // b.
            return mix(a.colour, b.colour, (t - a.t) / (b.t - a.t));
        }
    }
    return gradient.back().colour;
}

namespace {

uint8_t to_six_bits(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 63.0f))); }

}  // namespace

int PaletteBuilder::add_ramp(const Gradient& gradient, int count) {
    const int first = next_;
    // Dividing by count - 1 puts both end colours in the ramp: a count of 5 samples t = 0, 0.25,
    // 0.5, 0.75 and 1. A count of 1 would divide by 0, so it takes the start of the gradient.
    for (int i = 0; i < count; ++i)
        add_colour(sample(gradient, count == 1 ? 0.0f : static_cast<float>(i) / (count - 1)));
    return first;
}

int PaletteBuilder::add_colour(Rgb colour) {
    // Once 256 entries are used, further colours overwrite entry 255 and next_ stays at 256, which
    // keeps the writes inside the 768 bytes.
    const int index = std::min(next_, 255);
    palette_[3 * index] = to_six_bits(colour.r);
    palette_[3 * index + 1] = to_six_bits(colour.g);
    palette_[3 * index + 2] = to_six_bits(colour.b);
    next_ = std::min(next_ + 1, 256);
    return index;
}

std::array<uint8_t, 768> grey_palette(int levels) {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        // With 16 levels, index 5 gives 5 * 63 / 15 = 21. Indices from levels - 1 upwards stay at
        // 63, and levels of 1 or less make every entry 63 instead of dividing by 0.
        const int grey = std::min(63, levels <= 1 ? 63 : i * 63 / (levels - 1));
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(grey);
    }
    return palette;
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

void Image::paint(const std::function<Rgb(float, float)>& shade) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) at(x, y) = shade(x + 0.5f, y + 0.5f);
}

// covered_ takes its size from samples_, so samples_ must stay declared before it in the class:
// members are initialised in declaration order.
Layer::Layer(int width, int height, int factor)
    : width_(width),
      height_(height),
      factor_(factor),
      samples_(static_cast<size_t>(width) * height * factor * factor),
      covered_(samples_.size(), 0) {}

// Scanline fill: for each row of samples it finds where the outline crosses the row's centre line,
// sorts the crossings and fills between pairs. The outline closes itself, so the first point need
// not be repeated.
template <typename Shade>
void Layer::fill_samples(const std::vector<Point>& outline, Shade shade) {
    if (outline.size() < 3) return;
    const int columns = width_ * factor_;
    const int rows = height_ * factor_;
    float top = outline[0].y, bottom = outline[0].y;
    for (const Point& p : outline) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int first_row = std::max(0, static_cast<int>(std::floor(top * factor_)));
    const int last_row = std::min(rows - 1, static_cast<int>(std::ceil(bottom * factor_)));
    std::vector<float> crossings;
    for (int row = first_row; row <= last_row; ++row) {
        const float y = (row + 0.5f) / factor_;
        crossings.clear();
        for (size_t i = 0; i < outline.size(); ++i) {
            const Point& a = outline[i];
            const Point& b = outline[(i + 1) % outline.size()];
            // Each edge includes its upper end and excludes its lower one, so a vertex lying
            // exactly on the line is not counted twice where one edge continues into the next.
            // Horizontal edges fail both tests, which also keeps b.y - a.y from being 0.
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
                crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        // Pairing gives the even-odd rule: crossings at 1, 4, 6 and 9 fill 1..4 and 6..9 and leave
        // the gap as a hole.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Sample centres (column + 0.5) / factor inside [left, right).
            const int from = std::max(0, static_cast<int>(std::ceil(crossings[i] * factor_ - 0.5f)));
            // With factor 4, a span from 1.0 to 2.0 fills columns 4..7. A neighbour starting at
            // 2.0 begins at column 8, so shared edges neither overlap nor leave a gap.
            const int to = std::min(columns - 1, static_cast<int>(std::ceil(crossings[i + 1] * factor_ - 0.5f)) - 1);
            for (int column = from; column <= to; ++column) {
                const size_t at = static_cast<size_t>(row) * columns + column;
                // A later fill replaces the samples of an earlier one without blending, so the
                // order of fills decides what lies on top.
                samples_[at] = shade((column + 0.5f) / factor_, y);
                covered_[at] = 1;
            }
        }
    }
}

void Layer::fill(const std::vector<Point>& outline, Rgb colour) {
    fill_samples(outline, [colour](float, float) { return colour; });
}

void Layer::fill(const std::vector<Point>& outline, const std::function<Rgb(float, float)>& shade) {
    fill_samples(outline, shade);
}

void Layer::composite(Image& image, float opacity) const {
    const int columns = width_ * factor_;
    const float per_sample = 1.0f / (factor_ * factor_);
    for (int y = 0; y < std::min(height_, image.height); ++y) {
        for (int x = 0; x < std::min(width_, image.width); ++x) {
            Rgb sum;
            int count = 0;
            for (int sy = 0; sy < factor_; ++sy) {
                for (int sx = 0; sx < factor_; ++sx) {
                    const size_t at = static_cast<size_t>(y * factor_ + sy) * columns + x * factor_ + sx;
                    if (!covered_[at]) continue;
                    sum = sum + samples_[at];
                    ++count;
                }
            }
            // Skipping empty pixels leaves the image as it was and avoids dividing by a count of 0
            // below.
            if (count == 0) continue;
            // With factor 4, 12 covered samples and opacity 0.5, alpha is 12 / 16 * 0.5 = 0.375.
            // The colour is averaged over covered samples only, so empty ones do not darken the
            // edges.
            const float alpha = count * per_sample * opacity;
            image.at(x, y) = mix(image.at(x, y), sum * (1.0f / count), alpha);
        }
    }
}

std::vector<float> Layer::coverage() const {
    std::vector<float> result(static_cast<size_t>(width_) * height_, 0.0f);
    const int columns = width_ * factor_;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            int count = 0;
            for (int sy = 0; sy < factor_; ++sy)
                for (int sx = 0; sx < factor_; ++sx)
                    count += covered_[static_cast<size_t>(y * factor_ + sy) * columns + x * factor_ + sx];
            result[static_cast<size_t>(y) * width_ + x] = static_cast<float>(count) / (factor_ * factor_);
        }
    return result;
}

std::vector<uint8_t> quantise(const Image& image, const std::array<uint8_t, 768>& palette, int first, int count) {
    // Colours are matched on the palette's own 6-bit grid, once per distinct colour.
    std::vector<int16_t> nearest(64 * 64 * 64, -1);
    std::vector<uint8_t> indices(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const int r = to_six_bits(image.pixels[i].r);
        const int g = to_six_bits(image.pixels[i].g);
        const int b = to_six_bits(image.pixels[i].b);
        // A reference into the table, so the assignment below stores the match for later pixels of
        // the same colour; -1 marks a colour not searched yet.
        int16_t& match = nearest[(r * 64 + g) * 64 + b];
        if (match < 0) {
            int best = first, best_distance = 1 << 30;
            for (int c = first; c < first + count; ++c) {
                const int dr = r - palette[3 * c], dg = g - palette[3 * c + 1], db = b - palette[3 * c + 2];
                // Green errors weigh most and blue least: 2 steps off in red cost 12, in green 16,
                // in blue 8. On a tie the lowest index wins, because only a smaller distance
                // replaces the best.
                const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (distance < best_distance) {
                    best_distance = distance;
                    best = c;
                }
            }
            match = static_cast<int16_t>(best);
        }
        indices[i] = static_cast<uint8_t>(match);
    }
    return indices;
}

Field::Field(int w, int h, float fill) : width(w), height(h), values(static_cast<size_t>(w) * h, fill) {}

float Field::wrapped(int x, int y) const {
    // % keeps the sign of its left operand, so the width is added before a second %: for width 8,
    // x = -1 becomes 7 and x = 9 becomes 1.
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    return at(x, y);
}

namespace {

// One box pass along rows (horizontal) or columns.
void box_pass(Field& field, int radius, bool wrap, bool horizontal) {
    const int length = horizontal ? field.width : field.height;
    const int lines = horizontal ? field.height : field.width;
    // Sums read the copy in line and results go to out, so no average includes a value this pass
    // has already blurred.
    std::vector<float> line(length), out(length);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) line[i] = horizontal ? field.at(i, l) : field.at(l, i);
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                int j = i + k;
                // Clamping repeats the edge value, so the divisor stays 2 * radius + 1: at i = 0
                // with radius 1 the edge counts twice.
                j = wrap ? ((j % length) + length) % length : std::clamp(j, 0, length - 1);
                sum += line[j];
            }
            out[i] = sum / (2 * radius + 1);
        }
        for (int i = 0; i < length; ++i) (horizontal ? field.at(i, l) : field.at(l, i)) = out[i];
    }
}

}  // namespace

// A row pass followed by a column pass equals a square box average at far less cost; repeating
// them brings the result closer to a Gaussian.
void blur(Field& field, int radius, int passes, bool wrap) {
    for (int p = 0; p < passes; ++p) {
        box_pass(field, radius, wrap, true);
        box_pass(field, radius, wrap, false);
    }
}

// Each step can be undone, so different inputs give different outputs; 0 maps to 0.
uint32_t hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

float hash01(int x, int y, uint32_t seed) {
    // y is hashed with the seed before x is mixed in, so swapping x and y does not give the same
    // value. Negative coordinates wrap as unsigned numbers.
    const uint32_t h = hash(static_cast<uint32_t>(x) * 0x9E3779B1u ^ hash(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
    // Keeps 24 bits, which a float holds exactly, so the result stays below 1; a full 32-bit value
    // could round up to 1.
    return (h >> 8) * (1.0f / 16777216.0f);
}

// The state advances by a linear congruential step, whose low bits are weakly random; hashing the
// output scrambles them without disturbing the state.
uint32_t Rng::next() {
    state_ = state_ * 1664525u + 1013904223u;
    return hash(state_);
}

float Rng::uniform() { return (next() >> 8) * (1.0f / 16777216.0f); }

float Rng::range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

namespace {

// Slope and curvature are 0 at t = 0 and 1, so neighbouring noise cells join without visible
// creases.
float quintic(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

int wrap_index(int i, int period) { return ((i % period) + period) % period; }

}  // namespace

// Blends hashed values at the four corners of the lattice cell. With period 4, x = 0.9 lies
// between columns 3 and 4, and 4 wraps to 0, so the right edge meets the left.
float periodic_noise(float x, float y, int period, uint32_t seed) {
    const float fx = x * period, fy = y * period;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = quintic(fx - ix), ty = quintic(fy - iy);
    auto corner = [&](int dx, int dy) {
        return hash01(wrap_index(ix + dx, period), wrap_index(iy + dy, period), seed);
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float periodic_fbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Doubling a whole period keeps each octave seamless, and the changed seed keeps octaves
        // from repeating one pattern. Three octaves weigh 1, 0.5 and 0.25, so the sum is divided
        // by 1.75; at least one octave is needed.
        sum += weight * periodic_noise(x, y, period << o, seed + 977u * o);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

Voronoi periodic_voronoi(float x, float y, int cells, uint32_t seed) {
    const float fx = x * cells, fy = y * cells;
    const int cx = static_cast<int>(std::floor(fx)), cy = static_cast<int>(std::floor(fy));
    Voronoi result{1e9f, 1e9f, 0, {0, 0}};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int wx = wrap_index(cx + dx, cells), wy = wrap_index(cy + dy, cells);
            // The hash uses the wrapped cell but the position uses the unwrapped one, so a
            // neighbour across the border has the same jitter and lies in the right place. Points
            // stay within 0.15..0.85 of their cell.
            const float px = cx + dx + 0.15f + 0.7f * hash01(wx, wy, seed);
            const float py = cy + dy + 0.15f + 0.7f * hash01(wx, wy, seed + 1);
            const float ox = fx - px, oy = fy - py;
            const float distance = std::sqrt(ox * ox + oy * oy);
            if (distance < result.nearest) {
                // The old nearest point moves down to second before it is replaced, otherwise its
                // distance would be lost.
                result.second = result.nearest;
                result.nearest = distance;
                result.id = hash(static_cast<uint32_t>(wy * cells + wx) + seed);
                result.towards = distance > 0 ? Point{ox / distance, oy / distance} : Point{0, 0};
            } else if (distance < result.second) {
                result.second = distance;
            }
        }
    }
    return result;
}

}  // namespace art
