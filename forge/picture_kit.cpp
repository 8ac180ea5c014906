// Shared pieces of the pictures: see picture_kit.h.
#include "forge/picture_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"

namespace kit {

// Turns face directions into crystal colours, and finished drawings into indexed pictures. Both
// shading functions place a face on a gradient by its angle to the key light, then mix in amber;
// draw_monolith colours most of its faces this way. Colour images are matched to a palette, while
// fields of numbers become grey indices directly.
const art::Gradient ice_crystal = {
    {0.0f, {1, 5, 12}}, {0.35f, {4, 18, 28}}, {0.7f, {18, 44, 54}}, {0.9f, ice}, {1.0f, white}};

Rgb crystal_shade(art::Point facing, const art::Gradient& body, float warm) {
    // Maps the dot product from -1..1 to 0..1: a face tilted along (-0.6, -0.8) gets 1, the
    // opposite one 0, one at right angles 0.5.
    const float lit = 0.5f + 0.5f * (facing.x * key_light.x + facing.y * key_light.y);
    // Cutting negatives to 0 matters because the even power below would make them positive and
    // light faces turned away.
    const float warmed = std::max(0.0f, facing.x * warm_light.x + facing.y * warm_light.y);
    const float glint = warm * portable::pow(warmed, 6.0f);
    return art::clamp(art::mix(art::sample(body, lit), amber, 0.85f * glint));
}

Rgb crystal_shade_3d(float nx, float ny, float nz, const art::Gradient& body, float warm) {
    // A face looking straight at the viewer, (0, 0, 1), gets 0.5 + 0.32 = 0.82.
    const float lit = 0.5f + 0.5f * (nx * -0.45f + ny * -0.62f + nz * 0.64f);
    const float warmed = std::max(0.0f, nx * 0.86f + ny * 0.42f + nz * 0.29f);
    const float glint = warm * portable::pow(warmed, 5.0f);
    return art::clamp(art::mix(art::sample(body, lit), amber, 0.85f * glint));
}

void draw_facets(art::Layer& layer, const std::vector<glyphs::Facet>& facets,
                 const std::function<Rgb(const glyphs::Facet&)>& shade) {
    for (const glyphs::Facet& facet : facets) layer.fill(facet.outline, shade(facet));
}

void draw_monolith(art::Layer& layer, const Monolith& m, float rim, const art::Gradient& body) {
    const float w = m.x1 - m.x0, cx = (m.x0 + m.x1) / 2;
    // For a crystal from x = 0 to 100, the front face spans 22 to 78 and the tip stands at 54.
    const float a = m.x0 + w * 0.22f, b = m.x1 - w * 0.22f;
    const art::Point tip{cx + w * 0.04f, m.tip};
    if (rim > 0) {
        // Laid before the faces, so that only its margin shows; it does not reach below the base.
        const std::vector<art::Point> halo = {{tip.x, tip.y - rim}, {m.x1 + rim, m.shoulder}, {m.x1 + rim, m.base},
                                         {m.x0 - rim, m.base}, {m.x0 - rim, m.shoulder}};
        layer.fill(halo, [&](float, float y) { return art::mix(white, amber, art::clamp01((y - m.tip) / 90)); });
    }
    layer.fill({{m.x0, m.shoulder}, {a, m.shoulder + w * 0.08f}, {a, m.base}, {m.x0, m.base}},
               crystal_shade({-0.95f, -0.1f}, body, 0));
    // The front face takes a fixed dark fade instead of the body gradient; base must differ from
    // shoulder, since the fade divides by their distance.
    layer.fill({{a, m.shoulder + w * 0.08f}, {b, m.shoulder + w * 0.08f}, {b, m.base}, {a, m.base}},
               [&](float, float y) { return art::mix(Rgb{3, 12, 22}, Rgb{10, 8, 10}, art::clamp01((y - m.shoulder) / (m.base - m.shoulder))); });
    layer.fill({{b, m.shoulder + w * 0.08f}, {m.x1, m.shoulder}, {m.x1, m.base}, {b, m.base}},
               crystal_shade({0.95f, 0.3f}, body, 1.2f));
    layer.fill({tip, {m.x0, m.shoulder}, {a, m.shoulder + w * 0.08f}}, crystal_shade({-0.7f, -0.7f}, body, 0));
    layer.fill({tip, {a, m.shoulder + w * 0.08f}, {b, m.shoulder + w * 0.08f}}, crystal_shade({0.1f, -0.4f}, body, 0));
    layer.fill({tip, {b, m.shoulder + w * 0.08f}, {m.x1, m.shoulder}}, crystal_shade({0.8f, 0.1f}, body, 1.0f));
}

pcx::Picture indexed(const art::Image& image, const art::PaletteBuilder& palette) {
    pcx::Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = art::quantise(image, palette.palette(), 0, palette.used());
    picture.palette = palette.palette();
    return picture;
}

pcx::Picture values(const art::Field& field, int top, int step) {
    pcx::Picture picture;
    picture.width = field.width;
    picture.height = field.height;
    picture.pixels.resize(field.values.size());
    for (size_t i = 0; i < field.values.size(); ++i) {
        int v = static_cast<int>(std::floor(field.values[i]));
        v = std::clamp(v, 0, top);
        // Rounding follows the clamp, so with top 63 and step 4 a value of 70 becomes 63, then 60.
        picture.pixels[i] = static_cast<uint8_t>(v - v % step);
    }
    picture.palette = art::grey_palette(top + 1);
    return picture;
}

}  // namespace kit
