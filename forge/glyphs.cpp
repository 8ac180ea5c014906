// Crystal-cut capitals: stroke tables and their facets. See glyphs.h.
#include "forge/glyphs.h"

#include <cmath>

namespace glyphs {

namespace {

// A stroke is a polyline of centre points; a closed one joins its last point
// back to its first. Corners turn by at most 90 degrees, so their mitres stay
// short; sharper corners are made of separate strokes that overlap.
struct Stroke {
    std::vector<art::Point> points;
    bool closed = false;
};

struct Letter {
    char c;
    float width;  // of the centre lines, in units
    std::vector<Stroke> strokes;
};

// Centre lines on the unit grid, y = 0 at the top. Round letters are
// octagons, in keeping with the cut-crystal look.
const std::vector<Letter>& letters() {
    static const std::vector<Letter> table = {
        {'A', 4, {{{{0, 6}, {1.4f, 0}, {2.6f, 0}, {4, 6}}}, {{{0.75f, 3.8f}, {3.25f, 3.8f}}}}},
        {'D', 4, {{{{0, 0}, {2.6f, 0}, {4, 1.4f}, {4, 4.6f}, {2.6f, 6}, {0, 6}}, true}}},
        {'E', 3.6f, {{{{3.6f, 0}, {0, 0}, {0, 6}, {3.6f, 6}}}, {{{0, 3}, {2.8f, 3}}}}},
        {'I', 0, {{{{0, 0}, {0, 6}}}}},
        {'K', 4, {{{{0, 0}, {0, 6}}}, {{{4, 0}, {0.9f, 3}, {4, 6}}}}},
        {'L', 3.6f, {{{{0, 0}, {0, 6}, {3.6f, 6}}}}},
        {'N', 4, {{{{0, 6}, {0, 0}}}, {{{0, 0}, {4, 6}}}, {{{4, 6}, {4, 0}}}}},
        {'Q', 4, {{{{1.2f, 0}, {2.8f, 0}, {4, 1.2f}, {4, 4.8f}, {2.8f, 6}, {1.2f, 6}, {0, 4.8f}, {0, 1.2f}}, true},
                  {{{2.5f, 4.3f}, {4.5f, 6.4f}}}}},
        {'R', 4, {{{{0, 6}, {0, 0}, {2.9f, 0}, {4, 1.1f}, {4, 2.0f}, {2.9f, 3.1f}, {0, 3.1f}}}, {{{2.0f, 3.1f}, {4, 6}}}}},
        {'U', 4, {{{{0, 0}, {0, 4.8f}, {1.2f, 6}, {2.8f, 6}, {4, 4.8f}, {4, 0}}}}},
        {'Z', 4, {{{{0, 0}, {4, 0}}}, {{{4, 0}, {0, 6}}}, {{{0, 6}, {4, 6}}}}},
        {' ', 2, {}},
    };
    return table;
}

const Letter* find_letter(char c) {
    for (const Letter& letter : letters())
        if (letter.c == c) return &letter;
    return nullptr;
}

art::Point operator+(art::Point a, art::Point b) { return {a.x + b.x, a.y + b.y}; }
art::Point operator-(art::Point a, art::Point b) { return {a.x - b.x, a.y - b.y}; }
art::Point operator*(art::Point a, float k) { return {a.x * k, a.y * k}; }

art::Point unit_vector(art::Point from, art::Point to) {
    const art::Point d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    return d * (1.0f / length);
}

art::Point normal_of(art::Point direction) { return {-direction.y, direction.x}; }

// Where the edges at distance h on the `side` of two meeting segments cross.
art::Point mitre(art::Point corner, art::Point normal_in, art::Point normal_out, float h) {
    const float cosine = normal_in.x * normal_out.x + normal_in.y * normal_out.y;
    return corner + (normal_in + normal_out) * (h / (1 + cosine));
}

// Two facets per segment, meeting along the centre line and, at corners,
// along the mitre. Open ends come to a point h beyond the end.
void add_stroke_facets(const Stroke& stroke, float left, float top, const Lettering& style, std::vector<Facet>& out) {
    const float u = style.unit, h = style.half_width * u;
    std::vector<art::Point> p;
    for (const art::Point& q : stroke.points) p.push_back({left + q.x * u, top + q.y * u});
    const size_t n = p.size();
    const size_t segments = stroke.closed ? n : n - 1;
    std::vector<art::Point> normals(segments), directions(segments);
    for (size_t i = 0; i < segments; ++i) {
        directions[i] = unit_vector(p[i], p[(i + 1) % n]);
        normals[i] = normal_of(directions[i]);
    }
    for (size_t i = 0; i < segments; ++i) {
        const size_t j = (i + 1) % n;
        const bool open_start = !stroke.closed && i == 0;
        const bool open_end = !stroke.closed && i + 1 == segments;
        const art::Point& nrm = normals[i];
        for (const float side : {1.0f, -1.0f}) {
            const art::Point offset = nrm * (side * h);
            std::vector<art::Point> outline;
            if (open_start) {
                outline.push_back(p[i] - directions[i] * h);
                outline.push_back(p[i] + offset);
            } else {
                const art::Point& before = normals[(i + segments - 1) % segments];
                outline.push_back(p[i]);
                outline.push_back(mitre(p[i], before * side, nrm * side, h));
            }
            if (open_end) {
                outline.push_back(p[j] + offset);
                outline.push_back(p[j] + directions[i] * h);
            } else {
                const art::Point& after = normals[(i + 1) % segments];
                outline.push_back(mitre(p[j], nrm * side, after * side, h));
                outline.push_back(p[j]);
            }
            out.push_back({outline, nrm * side});
        }
    }
}

}  // namespace

bool has_letter(char c) { return find_letter(c) != nullptr; }

float text_width(const std::string& text, const Lettering& style) {
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Letter* letter = find_letter(text[i]);
        if (letter == nullptr) continue;
        width += letter->width + 2 * style.half_width + (i + 1 < text.size() ? style.spacing : 0);
    }
    return width * style.unit;
}

float text_height(const Lettering& style) { return (6 + 2 * style.half_width) * style.unit; }

std::vector<Facet> text_facets(const std::string& text, float left, float top, const Lettering& style) {
    std::vector<Facet> facets;
    const float inset = style.half_width * style.unit;
    float x = left + inset;
    for (char c : text) {
        const Letter* letter = find_letter(c);
        if (letter == nullptr) continue;
        for (const Stroke& stroke : letter->strokes) add_stroke_facets(stroke, x, top + inset, style, facets);
        x += (letter->width + 2 * style.half_width + style.spacing) * style.unit;
    }
    return facets;
}

}  // namespace glyphs
