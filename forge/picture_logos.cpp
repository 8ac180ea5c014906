// The title and the logos: "ZANDRIK" on black, the silhouette the light rays
// stream around, and the tall column of gems flashed over the last part.
#include <algorithm>
#include <cmath>

#include "forge/picture_kit.h"
#include "forge/picture_recipes.h"

namespace pictures {

namespace {

using art::Point;
using art::Rgb;

constexpr int width = 320, height = 200;

// A thin streak of light through the middle row, fading towards its ends.
void draw_streak(art::Image& image, float y, float half_length, float strength) {
    for (int x = 0; x < width; ++x) {
        const float along = 1 - std::abs(x + 0.5f - 160) / half_length;
        if (along <= 0) continue;
        for (int row = static_cast<int>(y) - 1; row <= static_cast<int>(y) + 1; ++row) {
            const float across = row == static_cast<int>(y) ? 1.0f : 0.35f;
            const float k = strength * across * along;
            image.at(x, row) = art::clamp(art::mix(image.at(x, row), art::mix(kit::amber, kit::white, along), k));
        }
    }
}

}  // namespace

Picture draw_title() {
    glyphs::Lettering style;
    style.half_width = 0.8f;
    style.spacing = 1.0f;
    style.unit = 6.8f;
    const std::string title = "ZANDRIK";
    const float left = 160 - glyphs::text_width(title, style) / 2;
    const float top = 100 - glyphs::text_height(style) / 2;

    art::Image image(width, height, {0, 0, 0});
    draw_streak(image, 99, 158, 0.9f);
    art::Layer letters(width, height, 1);
    kit::draw_facets(letters, glyphs::text_facets(title, left, top, style),
                     [](const glyphs::Facet& f) { return kit::crystal_shade(f.facing, kit::ice_crystal); });
    letters.composite(image);

    art::PaletteBuilder p;
    p.add_colour({0, 0, 0});
    p.add_ramp(kit::ice_crystal, 48);
    p.add_ramp({{0.0f, {8, 6, 4}}, {0.5f, kit::amber}, {1.0f, kit::white}}, 32);
    p.add_ramp({{0.0f, {14, 30, 40}}, {1.0f, kit::amber}}, 16);
    return kit::indexed(image, p);
}

Picture draw_light_logo() {
    // Index 1 where the logo stands, 0 around it: the light part only asks
    // whether a pixel is on the logo. A broad crystal crest over the upper
    // half of the light's path, crowned with shards, "QUILLANE" and a
    // diamond cut through it. The light wanders in and out from below: behind
    // the crest the screen falls dark for seconds, in the open the rays
    // stream round it, and passing the letters it bursts through them.
    art::Layer crest(width, height, 4);
    crest.fill({{56, 22}, {264, 22}, {272, 96}, {160, 114}, {48, 96}}, kit::white);
    // The crown: shards standing on the top edge, tallest in the middle.
    constexpr int shards = 7;
    for (int i = 0; i < shards; ++i) {
        const float x = 64 + i * (192.0f / (shards - 1));
        const float rise = 10 + 10 * (1 - std::abs(i - (shards - 1) / 2.0f) / ((shards - 1) / 2.0f));
        crest.fill({{x - 15, 23}, {x - 5, 22 - rise * 0.7f}, {x, 22 - rise}, {x + 5, 22 - rise * 0.7f}, {x + 15, 23}},
                   kit::white);
    }
    art::Layer cuts(width, height, 4);
    glyphs::Lettering style;
    style.half_width = 0.5f;
    style.spacing = 1.4f;
    style.unit = 1.0f;
    const std::string name = "QUILLANE";
    style.unit = 190 / glyphs::text_width(name, style);
    const float left = 160 - glyphs::text_width(name, style) / 2;
    const float top = 76 - glyphs::text_height(style) / 2;
    for (const glyphs::Facet& facet : glyphs::text_facets(name, left, top, style)) cuts.fill(facet.outline, kit::white);
    const Point gem{160, 40};
    cuts.fill({{gem.x, gem.y - 9}, {gem.x + 7, gem.y}, {gem.x, gem.y + 9}, {gem.x - 7, gem.y}}, kit::white);

    const std::vector<float> solid = crest.coverage(), cut = cuts.coverage();
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(solid.size());
    for (size_t i = 0; i < solid.size(); ++i) picture.pixels[i] = solid[i] > 0.5f && cut[i] < 0.5f ? 1 : 0;
    picture.palette = art::grey_palette(2);
    return picture;
}

namespace {

// A gem seen from the side: a crown of three faces over a pavilion of three,
// centred at c, `w` wide and `h` tall, the girdle at a third of the height.
const art::Gradient amber_crystal = {
    {0.0f, {10, 3, 1}}, {0.35f, {34, 14, 3}}, {0.7f, {58, 36, 10}}, {0.9f, {63, 52, 30}}, {1.0f, kit::white}};

void draw_gem(art::Layer& layer, Point c, float w, float h, const art::Gradient& body = kit::ice_crystal) {
    const float girdle = c.y - h / 6;
    const Point top_l{c.x - w * 0.28f, c.y - h / 2}, top_r{c.x + w * 0.28f, c.y - h / 2};
    const Point left{c.x - w / 2, girdle}, right{c.x + w / 2, girdle}, mid_l{c.x - w * 0.16f, girdle},
        mid_r{c.x + w * 0.16f, girdle}, tip{c.x, c.y + h / 2};
    layer.fill({top_l, mid_l, left}, kit::crystal_shade({-0.8f, -0.6f}, body));
    layer.fill({top_l, top_r, mid_r, mid_l}, kit::crystal_shade({0.0f, -0.9f}, body));
    layer.fill({top_r, right, mid_r}, kit::crystal_shade({0.8f, -0.4f}, body));
    layer.fill({left, mid_l, tip}, kit::crystal_shade({-0.7f, 0.5f}, body));
    layer.fill({mid_l, mid_r, tip}, kit::crystal_shade({0.0f, 0.3f}, body));
    layer.fill({mid_r, right, tip}, kit::crystal_shade({0.7f, 0.7f}, body));
}

}  // namespace

Picture draw_spice() {
    // Gems falling down a zigzag, big and small; black is transparent.
    constexpr int w = 180, h = 480;
    art::Image image(w, h, {0, 0, 0});
    art::Layer gems(w, h, 4);
    art::Rng rng(31);
    float y = 18;
    for (int i = 0; y < h - 20; ++i) {
        const float size = rng.range(26, 64);
        const float x = 90 + (i % 2 == 0 ? -1.0f : 1.0f) * rng.range(10, 90 - size * 0.5f - 4);
        draw_gem(gems, {x, y + size * 0.6f}, size, size * 1.2f, i % 3 == 2 ? amber_crystal : kit::ice_crystal);
        // Small companions beside the large gems.
        if (size > 40) {
            const float side = x < 90 ? 1.0f : -1.0f;
            draw_gem(gems, {x + side * (size * 0.5f + 18), y + size * 0.95f}, 16, 19);
        }
        y += size * 1.0f + rng.range(4, 16);
    }
    // Sparkles between them: four thin points of light.
    for (int i = 0; i < 26; ++i) {
        const Point c{rng.range(8, w - 8), rng.range(8, h - 8)};
        const float r = rng.range(3, 8), t = 0.7f;
        gems.fill({{c.x, c.y - r}, {c.x + t, c.y - t}, {c.x + r, c.y}, {c.x + t, c.y + t}, {c.x, c.y + r},
                   {c.x - t, c.y + t}, {c.x - r, c.y}, {c.x - t, c.y - t}},
                  art::mix(kit::ice, kit::white, rng.uniform()));
    }
    gems.composite(image);
    const std::vector<float> cover = gems.coverage();

    art::PaletteBuilder p;
    p.add_colour({0, 0, 0});
    p.add_ramp(kit::ice_crystal, 80);
    p.add_ramp(amber_crystal, 64);
    p.add_ramp({{0.0f, {1, 2, 6}}, {1.0f, {10, 20, 30}}}, 32);
    Picture picture = kit::indexed(image, p);
    // Every gem pixel keeps a visible colour; only the empty ones stay 0.
    const std::vector<uint8_t> visible = art::quantise(image, p.palette(), 1, p.used() - 1);
    for (size_t i = 0; i < cover.size(); ++i) picture.pixels[i] = cover[i] > 0 ? visible[i] : 0;
    return picture;
}

}  // namespace pictures
