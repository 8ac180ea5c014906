// Shared pieces of the pictures: the show's colours, the two-light crystal
// shading, and the step from drawn images and fields to indexed pictures.
#pragma once

#include <functional>
#include <vector>

#include "forge/art.h"
#include "forge/glyphs.h"
#include "forge/pcx_writer.h"

namespace kit {

using art::Rgb;

// The show's colours, 6-bit components.
inline constexpr Rgb night{1, 2, 7};
inline constexpr Rgb deep_blue{3, 8, 20};
inline constexpr Rgb blue{8, 20, 40};
inline constexpr Rgb teal{5, 32, 36};
inline constexpr Rgb ice{42, 58, 63};
inline constexpr Rgb white{63, 63, 63};
inline constexpr Rgb amber{63, 40, 10};
inline constexpr Rgb ember{36, 14, 3};

// Lights of every crystal in the show: a white key light from the upper
// left and an amber light from the lower right, both in the picture plane
// (y grows downwards).
inline constexpr art::Point key_light{-0.6f, -0.8f};
inline constexpr art::Point warm_light{0.71f, 0.71f};

// The ice crystal's colours from its face turned away from the key light
// (0) to its face turned straight into it (1).
extern const art::Gradient ice_crystal;

// Colour of a flat crystal face tilted towards `facing`: its place on the
// body gradient by how squarely it meets the key light, with an amber glint
// of strength `warm` when it faces the amber light.
Rgb crystal_shade(art::Point facing, const art::Gradient& body, float warm = 1.0f);

// The same for a face of a solid with unit normal (nx, ny, nz) in view
// space (z towards the viewer): the key light comes from the upper left and
// in front, the amber light from the right.
Rgb crystal_shade_3d(float nx, float ny, float nz, const art::Gradient& body, float warm = 1.0f);

// Draws facets in order into the layer, each in the colour `shade` gives it.
void draw_facets(art::Layer& layer, const std::vector<glyphs::Facet>& facets,
                 const std::function<Rgb(const glyphs::Facet&)>& shade);

// A standing hexagonal crystal seen from the front: three faces and a
// three-faced point, between x0 and x1, from its tip down to `base`, the
// point's faces meeting the body at `shoulder`.
struct Monolith {
    float x0, x1, tip, shoulder, base;
};

// Draws it with the body gradient; a rim wider than 0 first lays a halo of
// back light around its outline.
void draw_monolith(art::Layer& layer, const Monolith& m, float rim, const art::Gradient& body = ice_crystal);

// An indexed picture from the image's nearest colours among the palette's
// filled entries.
pcx::Picture indexed(const art::Image& image, const art::PaletteBuilder& palette);

// A picture of values: each field value rounded down to a multiple of
// `step`, clamped to 0..top, with a grey palette reaching white at `top`.
pcx::Picture values(const art::Field& field, int top, int step = 1);

}  // namespace kit
