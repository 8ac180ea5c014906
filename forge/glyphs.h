// The show's one lettering: capitals cut like crystal. Each letter is a few
// strokes along straight centre lines; every stroke is cut into two bevel
// facets that meet along its centre and tilt to either side, so a light
// direction gives every stroke a bright half and a dark half. Stroke ends come
// to a point; corners are mitred, the facets meeting along the mitre.
//
// Letters are laid out on a grid of units: stroke centre lines run from y = 0
// (top) to y = 6 (bottom); a stroke of half-width h reaches h beyond them.
#pragma once

#include <string>
#include <vector>

#include "forge/art.h"

namespace glyphs {

// One flat face of a stroke, in pixel coordinates.
struct Facet {
    std::vector<art::Point> outline;
    art::Point facing;  // unit vector in the picture plane the face tilts towards
};

struct Lettering {
    float unit = 6.0f;        // pixels per grid unit
    float half_width = 0.8f;  // stroke half-width, in units
    float spacing = 1.0f;     // gap between the strokes of neighbouring letters, in units
};

// True for the letters the lettering has (A D E I K L N Q R U Z and space).
bool has_letter(char c);

// Width of `text` in pixels, from the left edge of its first stroke to the
// right edge of its last.
float text_width(const std::string& text, const Lettering& style);

// Height in pixels from the top edge of the strokes to their bottom edge.
float text_height(const Lettering& style);

// The facets of `text` with the top-left of its strokes' box at (left, top),
// in drawing order.
std::vector<Facet> text_facets(const std::string& text, float left, float top, const Lettering& style);

}  // namespace glyphs
