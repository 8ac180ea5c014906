// The forge's small drawing kit: colours on the palette's 6-bit scale, float
// images, a supersampled polygon layer for clean edges, palettes built from
// colour ramps, nearest-colour quantising, and seamless noise. Everything is
// deterministic: no clock, no global random state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace art {

// A colour with components on the palette's scale, 0..63.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
Rgb clamp(Rgb c);

struct Point {
    float x = 0, y = 0;
};

float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

// A colour gradient: stops at increasing t in 0..1.
struct Stop {
    float t;
    Rgb colour;
};
using Gradient = std::vector<Stop>;
Rgb sample(const Gradient& gradient, float t);

// A palette filled ramp by ramp from index 0 upwards.
class PaletteBuilder {
public:
    // `count` entries sampled evenly along the gradient; returns the first index.
    int add_ramp(const Gradient& gradient, int count);
    int add_colour(Rgb colour);
    int used() const { return next_; }
    const std::array<uint8_t, 768>& palette() const { return palette_; }

private:
    std::array<uint8_t, 768> palette_{};
    int next_ = 0;
};

// A palette of 256 greys running 0..63 over `levels` entries, for pictures
// whose indices are values: any viewer then shows them as brightness.
std::array<uint8_t, 768> grey_palette(int levels);

// A float RGB picture.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Image(int w, int h, Rgb fill = {});
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Sets every pixel to shade(x + 0.5, y + 0.5).
    void paint(const std::function<Rgb(float, float)>& shade);
};

// Polygons point-sampled `factor` x `factor` times per pixel and averaged
// when laid onto an image, so shapes that touch or overlap join without seams.
class Layer {
public:
    Layer(int width, int height, int factor);
    // Even-odd fill of the outline (pixel coordinates) with a flat colour.
    void fill(const std::vector<Point>& outline, Rgb colour);
    // Fill with a colour per sample position (pixel coordinates).
    void fill(const std::vector<Point>& outline, const std::function<Rgb(float, float)>& shade);
    // Averages the samples of each pixel over the image; empty samples let it show.
    void composite(Image& image, float opacity = 1.0f) const;
    // Fraction of each pixel's samples covered, 0..1.
    std::vector<float> coverage() const;

private:
    template <typename Shade>
    void fill_samples(const std::vector<Point>& outline, Shade shade);
    int width_, height_, factor_;
    std::vector<Rgb> samples_;
    std::vector<uint8_t> covered_;
};

// Each pixel to the nearest palette entry among [first, first + count).
std::vector<uint8_t> quantise(const Image& image, const std::array<uint8_t, 768>& palette, int first = 0,
                              int count = 256);

// A float field, for values and masks.
struct Field {
    int width = 0, height = 0;
    std::vector<float> values;
    Field(int w, int h, float fill = 0.0f);
    float& at(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
    float at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
    float wrapped(int x, int y) const;
};

// Box blur of the given radius, `passes` times; edges wrap or clamp.
void blur(Field& field, int radius, int passes, bool wrap);

// Deterministic hashing and a small generator for placement.
uint32_t hash(uint32_t v);
float hash01(int x, int y, uint32_t seed);

class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next();
    float uniform();                    // [0, 1)
    float range(float lo, float hi);    // [lo, hi)

private:
    uint32_t state_;
};

// Value noise on a lattice of `period` cells per unit square, repeating at
// x, y in [0, 1): smooth, seamless both ways. Result 0..1.
float periodic_noise(float x, float y, int period, uint32_t seed);
// Sum of `octaves` noises, each of twice the period and half the weight.
float periodic_fbm(float x, float y, int period, int octaves, uint32_t seed);

// Nearest and second-nearest feature points of `cells` x `cells` jittered
// cells over the unit square, repeating at x, y in [0, 1).
struct Voronoi {
    float nearest;       // distance to the nearest point, in cell units
    float second;        // distance to the second nearest
    uint32_t id;         // stable id of the nearest point's cell
    Point towards;       // unit vector from the nearest point to the sample
};
Voronoi periodic_voronoi(float x, float y, int cells, uint32_t seed);

}  // namespace art
