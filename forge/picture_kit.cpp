// Shared pieces of the pictures: see picture_kit.h.
#include "forge/picture_kit.h"

#include <algorithm>
#include <cmath>

namespace kit {

const art::Gradient ice_crystal = {
    {0.0f, {1, 5, 12}}, {0.35f, {4, 18, 28}}, {0.7f, {18, 44, 54}}, {0.9f, ice}, {1.0f, white}};

Rgb crystal_shade(art::Point facing, const art::Gradient& body, float warm) {
    const float lit = 0.5f + 0.5f * (facing.x * key_light.x + facing.y * key_light.y);
    const float warmed = std::max(0.0f, facing.x * warm_light.x + facing.y * warm_light.y);
    const float glint = warm * std::pow(warmed, 6.0f);
    return art::clamp(art::mix(art::sample(body, lit), amber, 0.85f * glint));
}

void draw_facets(art::Layer& layer, const std::vector<glyphs::Facet>& facets,
                 const std::function<Rgb(const glyphs::Facet&)>& shade) {
    for (const glyphs::Facet& facet : facets) layer.fill(facet.outline, shade(facet));
}

pcx::Picture indexed(const art::Image& image, const std::array<uint8_t, 768>& palette) {
    pcx::Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = art::quantise(image, palette);
    picture.palette = palette;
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
        picture.pixels[i] = static_cast<uint8_t>(v - v % step);
    }
    picture.palette = art::grey_palette(top + 1);
    return picture;
}

}  // namespace kit
