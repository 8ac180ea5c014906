// Pictures of light values: the still light picture, the seamless light
// texture of the tunnels, the light strip of the shades part and the five
// lens-flare images. Their indices are brightness levels, not colours.
#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"
#include "forge/picture_kit.h"
#include "forge/picture_recipes.h"

namespace pictures {

namespace {

constexpr float tau = 6.2831853f;

// A soft peak of width `width` around 0 on a circle of length `period`.
float soft_band(float v, float period, float width) {
    const float d = std::abs(std::remainder(v, period)) / width;
    return d >= 1 ? 0.0f : (1 - d * d) * (1 - d * d);
}

// Distance from (x, y) to the centre in the hexagonal norm: hexagons with a
// point at the top, the lens flares' crystal shape.
float hex_distance(float x, float y) {
    const float ax = std::abs(x), ay = std::abs(y);
    return std::max(ax * 0.8660254f + ay * 0.5f, ay);
}

}  // namespace

Picture draw_light() {
    // A glow in the middle, twelve soft beams out of it, a halo ring and a
    // scatter of sparks: values 0..63 that lift the texture beneath.
    art::Field light(320, 200);
    art::Rng rng(77);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const float dx = x + 0.5f - 160, dy = (y + 0.5f - 100) * 1.2f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = portable::atan2(dy, dx);
            const float glow = portable::exp(-r * r / (2 * 38.0f * 38.0f));
            const float beams = portable::pow(0.5f + 0.5f * portable::cos(angle * 12), 6.0f) * portable::exp(-r / 150);
            const float halo = soft_band(r - 84, 1e6f, 9);
            const float edge = std::min(1.0f, r / 180);
            light.at(x, y) = 4 + 40 * glow + 22 * beams + 14 * halo - 4 * edge;
        }
    for (int i = 0; i < 90; ++i) {
        const int x = static_cast<int>(rng.range(1, 319)), y = static_cast<int>(rng.range(1, 199));
        const float bright = rng.range(20, 58);
        light.at(x, y) = std::max(light.at(x, y), bright);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            light.at(x + dx, y + dy) = std::max(light.at(x + dx, y + dy), bright * 0.5f);
    }
    return kit::values(light, 63, 2);
}

Picture draw_light_texture() {
    // Rings of light along the depth (rows) and beams along the angle
    // (columns), periodic in both, so the tunnel never shows a seam.
    art::Field light(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float u = x / 256.0f, v = y / 256.0f;
            const float rings = soft_band(y + 0.5f, 64, 22);
            const float beams = soft_band(x + 0.5f + 6 * portable::sin(v * tau * 2), 32, 9);
            const float grain = art::periodic_fbm(u, v, 8, 3, 91);
            light.at(x, y) = 4 + 34 * rings * rings + 18 * beams * (0.4f + 0.6f * rings) + 12 * grain;
        }
    return kit::values(light, 63, 2);
}

Picture draw_shades() {
    // The light strip repeats every 800 rows, so the jump from row 800 back
    // to row 0 cannot be seen. Soft bars cross it; crystal panes of light,
    // bevelled into a bright and a dim half, drift down it in a lattice.
    constexpr int w = 320, h = 1000, period = 800;
    art::Field strip(w, h);
    for (int y = 0; y < h; ++y) {
        const float py = static_cast<float>(y % period);
        const float bars = 0.6f * soft_band(py, 200, 40) + 0.4f * soft_band(py - 100, 400, 20);
        for (int x = 0; x < w; ++x) {
            float v = 10 + 18 * bars;
            // Panes: diamonds on a lattice of 80 by 100, every other row shifted.
            const int lattice_row = static_cast<int>(std::floor(py / 100));
            const float shift = (lattice_row % 2 == 0) ? 0.0f : 40.0f;
            const float cx = std::remainder(x + 0.5f - 160 - shift, 80.0f);
            const float cy = py + 0.5f - (lattice_row * 100 + 50);
            const float size = 28 + 8 * portable::sin(tau * (lattice_row * 3 + std::floor((x + 0.5f - shift) / 80)) / 8);
            const float d = std::abs(cx) / (size * 0.8f) + std::abs(cy) / size;
            if (d < 1) v = std::max(v, (cy < 0 ? 46.0f : 34.0f) - 8 * d);
            else if (d < 1.12f) v = std::max(v, 24.0f);
            strip.at(x, y) = v;
        }
    }
    return kit::values(strip, 55, 2);
}

Picture draw_flares() {
    // Five 160x100 images stacked: the light's own star, a hexagon ring, a
    // small disc, a wide thin ring and a hexagon plate. The part adds them
    // along the line from the light through the screen centre.
    art::Field sheet(160, 500);
    for (int image = 0; image < 5; ++image)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) {
                const float dx = x + 0.5f - 80, dy = y + 0.5f - 50;
                const float r = std::sqrt(dx * dx + dy * dy);
                const float hex = hex_distance(dx, dy);
                float v = 0;
                switch (image) {
                    case 0: {
                        const float core = r < 9 ? 63.0f : 0.0f;
                        const float halo = 44 * portable::pow(std::max(0.0f, 1 - r / 46), 2.0f);
                        const float streak = 40 * std::max(0.0f, 1 - std::abs(dx) / 80) * std::max(0.0f, 1 - std::abs(dy) / 2.5f);
                        const float angle = portable::atan2(dy, dx);
                        const float spikes = 30 * portable::pow(std::abs(portable::cos(angle * 3)), 40.0f) * std::max(0.0f, 1 - r / 48);
                        v = std::max({core, halo, streak, spikes});
                        v = std::floor(v / 6) * 6;
                        break;
                    }
                    case 1:
                        v = (hex > 26 && hex < 31) ? 22.0f : (hex <= 26 ? 5.0f : 0.0f);
                        break;
                    case 2:
                        v = r < 8 ? 30.0f : (r < 12 ? 18.0f : (r < 15 ? 8.0f : 0.0f));
                        break;
                    case 3:
                        v = (r > 40 && r < 44) ? 16.0f : (r <= 40 && r > 30 ? 4.0f : 0.0f);
                        break;
                    case 4:
                        v = hex < 17 ? 12.0f : (hex < 21 ? 24.0f : 0.0f);
                        break;
                }
                sheet.at(x, image * 100 + y) = v;
            }
    return kit::values(sheet, 63);
}

}  // namespace pictures
