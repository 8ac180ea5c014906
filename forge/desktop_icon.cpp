// The icon: night sky, a monolith with its back-light halo, the letter Z cut in
// crystal in front of it.
#include "forge/desktop_icon.h"

#include <cmath>

#include "forge/art.h"
#include "forge/glyphs.h"
#include "forge/picture_kit.h"

std::vector<uint8_t> forge_icon() {
    constexpr float centre = icon_size / 2.0f;
    art::Image image(icon_size, icon_size);
    image.paint([&](float x, float y) {
        // The backdrop's gradient centres on (64, 76.8), a little below the middle, and its mix
        // factor reaches 1 at 80 pixels from there (0.625 × 1.6).
        const float distance = std::hypot(x - centre, y - centre * 1.2f) / icon_size;
        return art::mix(kit::deep_blue, kit::night, art::clamp01(distance * 1.6f));
    });

    art::Layer crystal(icon_size, icon_size, 4);
    kit::draw_monolith(crystal, {44, 84, 10, 30, 122}, 3.0f);
    crystal.composite(image, 0.55f);

    glyphs::Lettering style;
    style.unit = 14.0f;
    style.half_width = 0.9f;
    // Measured with the same style that draws the facets, so unit and half_width must be set
    // before this or the letter sits off centre.
    const float left = centre - glyphs::text_width("Z", style) / 2;
    const float top = centre - glyphs::text_height(style) / 2;
    art::Layer letter(icon_size, icon_size, 4);
    kit::draw_facets(letter, glyphs::text_facets("Z", left, top, style),
                     [](const glyphs::Facet& f) { return kit::crystal_shade(f.facing, kit::ice_crystal); });
    // Composited after the monolith, so the letter lies in front.
    letter.composite(image);

    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(icon_size) * icon_size * 3);
    for (const art::Rgb& pixel : image.pixels) {
        const art::Rgb c = art::clamp(pixel);
        // Scales 0..63 to 0..255, so 21 becomes 85; unclamped, 64 would give 259 and wrap to 3.
        for (float channel : {c.r, c.g, c.b}) rgb.push_back(static_cast<uint8_t>(std::lround(channel * 255 / 63)));
    }
    return rgb;
}
