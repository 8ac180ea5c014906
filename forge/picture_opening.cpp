// The opening pictures: "QUILLANE" under an aurora over crystal peaks, with
// its glow map; the monolith at dawn; the soft dot the point cloud is made of.
#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"
#include "forge/picture_kit.h"
#include "forge/picture_recipes.h"

namespace pictures {

namespace {

using art::Point;
using art::Rgb;

constexpr int width = 320, height = 200;

// The opening part flashes eight zones of rows 66..115, one per letter of
// the group's name; each letter is centred in its zone.
struct Zone {
    int first_column, columns;
};
constexpr Zone letter_zones[8] = {{3, 45}, {45, 38}, {83, 39}, {122, 40}, {162, 34}, {196, 41}, {237, 38}, {275, 44}};
constexpr const char* group_name = "QUILLANE";
constexpr int letters_top = 69;

constexpr int horizon = 158;

struct Peak {
    float x, top, half_width;
};

// Crystal peaks along the horizon, wider and lower towards the sides.
std::vector<Peak> horizon_peaks() {
    std::vector<Peak> peaks;
    art::Rng rng(17);
    for (float x = -20; x < width + 20;) {
        const float side = std::abs(x - 160) / 160;
        const float tall = rng.range(14, 34) * (1.1f - 0.5f * side);
        peaks.push_back({x, horizon - tall, rng.range(12, 26)});
        x += rng.range(16, 30);
    }
    return peaks;
}

// Two faces per peak: the left one turned to the key light. A flip of 1
// stands the peaks on `base`; a negative flip mirrors them below it, squashed.
void draw_peaks(art::Layer& layer, const std::vector<Peak>& peaks, float base, float flip, Rgb body) {
    for (const Peak& p : peaks) {
        const float top = base + (p.top - base) * flip;
        const Point apex{p.x, top}, left{p.x - p.half_width, base}, right{p.x + p.half_width, base};
        const Point ridge{p.x + p.half_width * 0.18f, base};
        const float k = flip > 0 ? 1.0f : 0.55f;
        layer.fill({apex, left, ridge}, body + Rgb{4, 10, 12} * k);
        layer.fill({apex, ridge, right}, body + Rgb{5, 3, 1} * k);
    }
}

glyphs::Lettering opening_lettering() {
    glyphs::Lettering style;
    style.half_width = 0.85f;
    style.unit = 44.0f / (6 + 2 * style.half_width);
    return style;
}

// The facets of the group's name, each letter centred in its zone.
std::vector<glyphs::Facet> name_facets() {
    const glyphs::Lettering style = opening_lettering();
    std::vector<glyphs::Facet> facets;
    for (int i = 0; i < 8; ++i) {
        const std::string letter(1, group_name[i]);
        const float centre = letter_zones[i].first_column + letter_zones[i].columns * 0.5f;
        const auto more = glyphs::text_facets(letter, centre - glyphs::text_width(letter, style) / 2, letters_top, style);
        facets.insert(facets.end(), more.begin(), more.end());
    }
    return facets;
}

Rgb letter_shade(const glyphs::Facet& facet) { return kit::crystal_shade(facet.facing, kit::ice_crystal); }

// Four-pointed sparkles where the key light catches a letter's corner.
std::vector<Point> glint_points() { return {{14, 72}, {92, 108}, {200, 70}, {281, 71}, {128, 110}}; }

struct Opening {
    art::Image image{width, height};
    art::Field glow{width, height};  // 0..1: how early each pixel lights up
};

void draw_glint(Opening& o, Point at) {
    for (int dy = -9; dy <= 9; ++dy)
        for (int dx = -9; dx <= 9; ++dx) {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            const float ax = std::abs(dx) + 0.5f, ay = std::abs(dy) + 0.5f;
            const float ray = std::max(0.0f, 1 - ax * ay / 3.0f) * (1 - std::max(ax, ay) / 10.0f);
            if (ray <= 0.05f) continue;
            o.image.at(x, y) = art::mix(o.image.at(x, y), kit::white, std::min(1.0f, ray * 1.4f));
            o.glow.at(x, y) = std::max(o.glow.at(x, y), 0.7f + 0.3f * ray);
        }
}

// The night sky over the ground, an amber haze behind the letters.
void paint_sky_and_haze(Opening& o) {
    const art::Gradient sky = {{0.0f, {1, 1, 6}}, {0.55f, {3, 7, 20}}, {0.85f, {6, 16, 30}}, {1.0f, {12, 26, 34}}};
    const art::Gradient ground = {{0.0f, {4, 11, 20}}, {1.0f, {1, 2, 6}}};
    o.image.paint([&](float, float y) {
        if (y < horizon) return art::sample(sky, y / horizon);
        return art::sample(ground, (y - horizon) / (height - horizon));
    });
    // An amber haze behind the letters, in broad bands.
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = (x - 160) / 190.0f, dy = (y - 91) / 42.0f;
            const float haze = std::max(0.0f, 1 - dx * dx - dy * dy);
            o.image.at(x, y) = o.image.at(x, y) + kit::ember * (0.55f * haze * haze);
            o.glow.at(x, y) = 0.42f + 0.12f * haze;
        }
    for (int y = horizon; y < height; ++y)
        for (int x = 0; x < width; ++x) o.glow.at(x, y) = 0.38f;
}

// The aurora.
void paint_aurora(Opening& o) {
    // High in the sky: teal curtains with a bright wavy hem,
    // fading upwards, in fine vertical rays.
    for (int x = 0; x < width; ++x) {
        const float u = x / static_cast<float>(width);
        const float fold = art::periodic_fbm(u, 0.5f, 6, 3, 61);
        const float hem = 50 + 9 * portable::sin(u * 6.2831853f * 2 + 0.5f) + 14 * (fold - 0.5f);
        const float presence = art::smoothstep(0.3f, 0.6f, 0.5f + 0.5f * portable::sin(u * 6.2831853f * 1.3f + 2.0f) + 0.3f * (fold - 0.5f));
        const float rays = 0.45f + 0.55f * portable::pow(0.5f + 0.5f * portable::sin(x * 0.37f + 7 * fold), 2.0f);
        for (int y = 2; y < 66; ++y) {
            const float above = hem - y;
            const float hang = above >= 0 ? portable::exp(-above / 16) : portable::exp(-above * above / 6);
            const float curtain = presence * rays * hang;
            o.image.at(x, y) = art::mix(o.image.at(x, y), Rgb{6, 36, 30}, 0.75f * curtain);
            o.glow.at(x, y) += 0.12f * curtain;
        }
    }
}

// The stars.
void paint_stars(Opening& o) {
    // Stars, brightest first to light.
    art::Rng rng(5);
    for (int i = 0; i < 70; ++i) {
        const int x = static_cast<int>(rng.range(2, width - 2));
        const int y = static_cast<int>(rng.range(2, horizon - 30));
        if (y > 60 && y < 120) continue;
        const float bright = rng.range(0.4f, 1.0f);
        o.image.at(x, y) = art::mix(o.image.at(x, y), kit::ice, bright);
        o.glow.at(x, y) = 0.7f + 0.3f * bright;
        if (bright > 0.85f)
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                o.image.at(x + dx, y + dy) = art::mix(o.image.at(x + dx, y + dy), kit::blue, 0.7f);
                o.glow.at(x + dx, y + dy) = 0.7f;
            }
    }
}

// The crystal peaks and their reflection, the letters and their glints.
void paint_land_and_letters(Opening& o) {
    const std::vector<Peak> peaks = horizon_peaks();
    art::Layer land(width, height, 4);
    draw_peaks(land, peaks, horizon, 1.0f, {3, 9, 16});
    land.composite(o.image);
    art::Layer mirror(width, height, 4);
    draw_peaks(mirror, peaks, horizon, -0.45f, {2, 6, 12});
    mirror.composite(o.image, 0.6f);

    art::Layer letters(width, height, 4);
    kit::draw_facets(letters, name_facets(), letter_shade);
    letters.composite(o.image);
    const std::vector<float> cover = letters.coverage();
    for (int i = 0; i < width * height; ++i) {
        const Rgb& c = o.image.pixels[i];
        const float lum = (c.r + c.g + c.b) / 189.0f;
        o.glow.values[i] = std::max(o.glow.values[i], cover[i] * (0.55f + 0.3f * lum));
    }
    for (const Point& at : glint_points()) draw_glint(o, at);
}

Opening paint_opening() {
    Opening o;
    paint_sky_and_haze(o);
    paint_aurora(o);
    paint_stars(o);
    paint_land_and_letters(o);
    return o;
}

art::PaletteBuilder opening_palette() {
    art::PaletteBuilder p;
    // Letters: the facet colours and their edges towards the night.
    p.add_ramp({{0.0f, {2, 6, 14}}, {0.5f, {8, 26, 34}}, {1.0f, kit::ice}}, 56);
    p.add_ramp({{0.0f, {4, 10, 18}}, {0.55f, {40, 26, 10}}, {1.0f, {63, 46, 20}}}, 32);
    p.add_ramp({{0.0f, {6, 14, 22}}, {1.0f, {36, 46, 52}}}, 16);
    p.add_ramp({{0.0f, {1, 2, 8}}, {1.0f, {5, 32, 28}}}, 24);
    // Sky with its haze, ground and peaks.
    p.add_ramp({{0.0f, {1, 1, 6}}, {0.5f, {3, 7, 20}}, {1.0f, {12, 26, 34}}}, 40);
    p.add_ramp({{0.0f, {3, 7, 18}}, {0.5f, {14, 12, 18}}, {1.0f, {24, 16, 14}}}, 40);
    p.add_ramp({{0.0f, {1, 2, 6}}, {1.0f, {14, 24, 30}}}, 32);
    p.add_ramp({{0.0f, {6, 14, 24}}, {1.0f, kit::ice}}, 16);
    return p;
}

}  // namespace

Picture draw_begin() { return kit::indexed(paint_opening().image, opening_palette()); }

Picture draw_begin_glow() {
    Opening o = paint_opening();
    art::Field halo = o.glow;
    art::blur(halo, 2, 2, false);
    art::Field map(width, height);
    for (size_t i = 0; i < map.values.size(); ++i)
        map.values[i] = 127.0f * std::clamp(std::max(o.glow.values[i], 0.9f * halo.values[i]), 0.0f, 1.0f);
    return kit::values(map, 127, 3);
}

Picture draw_sprite() {
    // Peak 63 at (4, 4), the centre of the 9x9 square the parts stamp.
    art::Field dot(10, 10);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const float r2 = static_cast<float>((x - 4) * (x - 4) + (y - 4) * (y - 4));
            const float fall = std::max(0.0f, 1.0f - r2 / 16.0f);
            dot.at(x, y) = 63.0f * fall * fall + 0.5f;
        }
    return kit::values(dot, 63);
}

namespace {

constexpr float dawn_horizon = 150;
constexpr Point sun{160, 118};

art::Image paint_dawn() {
    // One gradient from the zenith (0) through the horizon (1) into the sun
    // (1.3): the rays and the halo move a pixel along it, so every colour
    // stays on the palette's sky ramp.
    const art::Gradient sky = {{0.0f, {1, 3, 12}},   {0.45f, {5, 14, 32}},  {0.75f, {14, 30, 40}},
                               {0.9f, {40, 34, 26}}, {1.0f, {60, 40, 14}}, {1.18f, {63, 52, 30}},
                               {1.3f, kit::white}};
    art::Image image(width, height);
    image.paint([&](float x, float y) {
        const float dx = x - sun.x, dy = y - sun.y;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (y >= dawn_horizon) {
            // Still water: the sky mirrored and darkened, with the sun's path on it.
            const float depth = (y - dawn_horizon) / (height - dawn_horizon);
            const float path = std::max(0.0f, 1 - std::abs(dx) / (26 + 60 * depth));
            const float t = 1 - depth * 0.5f + 0.25f * path * path;
            return art::mix(art::sample(sky, t), kit::night, 0.35f + 0.55f * depth);
        }
        const float angle = portable::atan2(dy, dx);
        const float ray = portable::pow(0.5f + 0.5f * portable::cos(angle * 16), 3.0f);
        const float reach = std::max(0.0f, 1 - r / 240);
        const float halo = std::max(0.0f, 1 - r / 110);
        float t = y / dawn_horizon + 0.16f * ray * reach * reach + 0.5f * halo * halo * halo;
        if (r < 34) t = std::max(t, 1.0f + 0.3f * art::smoothstep(34, 16, r));
        return art::sample(sky, t);
    });
    // Floor lines on the water, running to the sun.
    art::Layer lines(width, height, 4);
    for (int k = -12; k <= 12; ++k) {
        const float bottom = sun.x + k * 46.0f;
        lines.fill({{sun.x + k * 1.4f - 0.3f, dawn_horizon}, {sun.x + k * 1.4f + 0.3f, dawn_horizon},
                    {bottom + 1.2f, height + 0.0f}, {bottom - 1.2f, height + 0.0f}},
                   Rgb{10, 24, 30});
    }
    for (float z = 1; z < 9; z *= 1.45f) {
        const float y = dawn_horizon + 50 / z * 0.98f;
        lines.fill({{0, y - 0.4f}, {width + 0.0f, y - 0.4f}, {width + 0.0f, y + 0.5f}, {0, y + 0.5f}}, Rgb{10, 24, 30});
    }
    lines.composite(image, 0.55f);

    art::Layer crystals(width, height, 4);
    kit::draw_monolith(crystals, {94, 112, 112, 128, dawn_horizon + 2}, 0.8f);
    kit::draw_monolith(crystals, {212, 226, 118, 131, dawn_horizon + 2}, 0.8f);
    kit::draw_monolith(crystals, {134, 186, 22, 52, dawn_horizon + 4}, 1.2f);
    crystals.composite(image);
    // The crystals' mirror images in the water.
    art::Layer mirror(width, height, 4);
    for (const kit::Monolith& m : {kit::Monolith{94, 112, 112, 128, 0}, kit::Monolith{212, 226, 118, 131, 0}, kit::Monolith{134, 186, 22, 52, 0}}) {
        const auto flip = [](float y) { return 2 * (dawn_horizon + 2) - y; };
        const float w = m.x1 - m.x0;
        mirror.fill({{m.x0, dawn_horizon + 2}, {m.x1, dawn_horizon + 2}, {m.x1, flip(m.shoulder) * 0.55f + dawn_horizon * 0.45f},
                     {m.x0 + w * 0.5f, flip(m.tip) * 0.55f + dawn_horizon * 0.45f}, {m.x0, flip(m.shoulder) * 0.55f + dawn_horizon * 0.45f}},
                    Rgb{3, 8, 14});
    }
    mirror.composite(image, 0.7f);
    return image;
}

art::PaletteBuilder dawn_palette() {
    art::PaletteBuilder p;
    p.add_ramp(kit::ice_crystal, 56);
    p.add_ramp({{0.0f, {1, 3, 12}}, {0.5f, {5, 14, 32}}, {1.0f, {16, 32, 42}}}, 40);
    p.add_ramp({{0.0f, {14, 30, 40}}, {0.33f, {40, 34, 26}}, {0.6f, {60, 40, 14}}, {0.85f, {63, 52, 30}}, {1.0f, kit::white}}, 56);
    p.add_ramp({{0.0f, {5, 14, 32}}, {0.5f, {20, 24, 34}}, {1.0f, {44, 36, 26}}}, 32);
    p.add_ramp({{0.0f, {0, 1, 4}}, {0.5f, {4, 10, 18}}, {1.0f, {34, 26, 14}}}, 40);
    p.add_ramp({{0.0f, {3, 12, 22}}, {1.0f, {10, 8, 10}}}, 16);
    p.add_ramp({{0.0f, {6, 12, 16}}, {1.0f, {50, 34, 14}}}, 16);
    return p;
}

}  // namespace

Picture draw_begin2() { return kit::indexed(paint_dawn(), dawn_palette()); }

}  // namespace pictures
