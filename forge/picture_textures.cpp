// The 256x256 textures: three tunnel walls in their own colour families and
// the brightness texture of the square ring. All repeat seamlessly both ways:
// the parts read them through offset tables that wrap at 256.
#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"
#include "forge/picture_kit.h"
#include "forge/picture_recipes.h"

namespace pictures {

namespace {

using art::Rgb;

constexpr int size = 256;
constexpr float tau = 6.2831853f;

// Teal crystal tiles: flat cells, each a facet tilted its own way, with
// dark seams between them.
art::Image paint_tiles(const art::Gradient& body) {
    art::Image image(size, size);
    image.paint([&](float x, float y) {
        const art::Voronoi cell = art::periodic_voronoi(x / size, y / size, 7, 12);
        if (cell.second - cell.nearest < 0.07f) return body.front().colour;
        const float angle = (cell.id % 1024) / 1024.0f * tau;
        const art::Point facing{portable::cos(angle), portable::sin(angle)};
        // Each cell is cut into two facets along its own diagonal.
        const float side = cell.towards.x * facing.y - cell.towards.y * facing.x;
        const art::Point face = side > 0 ? facing : art::Point{-facing.y, facing.x};
        return kit::crystal_shade(face, body, 0.7f);
    });
    return image;
}

// Molten gold: rings and ripples of whole periods across the tile.
art::Image paint_ripples(const art::Gradient& body) {
    art::Image image(size, size);
    image.paint([&](float x, float y) {
        const float u = x / size, v = y / size;
        const float a = portable::sin(tau * (3 * u + 2 * v) + 2.5f * portable::sin(tau * 2 * v));
        const float b = portable::sin(tau * (-2 * u + 3 * v) + 2.0f * portable::sin(tau * 3 * u));
        const float c = art::periodic_fbm(u, v, 4, 3, 7);
        const float t = art::clamp01(0.5f + 0.28f * a * b + 0.35f * (c - 0.5f) + 0.15f * portable::sin(tau * 4 * u) * portable::sin(tau * 4 * v));
        return art::sample(body, t);
    });
    return image;
}

// Frost: ridged noise veins over a soft violet ground.
art::Image paint_frost(const art::Gradient& body) {
    art::Image image(size, size);
    image.paint([&](float x, float y) {
        const float u = x / size, v = y / size;
        float ridge = 0, weight = 0.5f;
        for (int o = 0; o < 4; ++o) {
            const float n = art::periodic_noise(u, v, 4 << o, 40 + o);
            ridge += weight * (1 - std::abs(2 * n - 1));
            weight *= 0.5f;
        }
        const float t = art::clamp01(portable::pow(ridge / 0.9375f, 3.0f) * 1.1f);
        return art::sample(body, t);
    });
    return image;
}

}  // namespace

Picture draw_wall_texture(int n) {
    art::PaletteBuilder p;
    if (n == 1) {
        const art::Gradient teal = {{0.0f, {0, 3, 7}}, {0.4f, {2, 13, 18}}, {0.75f, {6, 28, 32}}, {1.0f, {24, 48, 50}}};
        p.add_ramp(teal, 40);
        p.add_ramp({{0.0f, {6, 16, 20}}, {1.0f, {44, 32, 14}}}, 24);
        return kit::indexed(paint_tiles(teal), p);
    }
    if (n == 2) {
        const art::Gradient gold = {{0.0f, {6, 2, 1}}, {0.3f, {26, 10, 2}}, {0.6f, {50, 28, 6}}, {0.85f, {62, 46, 18}}, {1.0f, {63, 60, 44}}};
        p.add_ramp(gold, 56);
        return kit::indexed(paint_ripples(gold), p);
    }
    const art::Gradient frost = {{0.0f, {6, 2, 14}}, {0.35f, {16, 8, 32}}, {0.7f, {30, 28, 52}}, {1.0f, {56, 60, 63}}};
    p.add_ramp(frost, 96);
    return kit::indexed(paint_frost(frost), p);
}

Picture draw_ring_texture() {
    // Nested square frames with bright edges and diagonal facets between
    // them: values 0..127 the ring writes into the flares' brightness.
    art::Field texture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = std::abs(x + 0.5f - 128), dy = std::abs(y + 0.5f - 128);
            const float square = std::max(dx, dy);
            const float frames = 0.5f + 0.5f * portable::cos(tau * square / 32);
            const float facet = dx > dy ? 0.85f : 1.0f;
            const float grain = art::periodic_fbm(x / 256.0f, y / 256.0f, 8, 3, 5);
            texture.at(x, y) = 40 + 80 * portable::pow(frames, 3.0f) * facet + 14 * grain;
        }
    return kit::values(texture, 127);
}

}  // namespace pictures
