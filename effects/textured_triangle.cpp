// Affine textured triangles in 16.16 fixed point. Edge and texture steps are
// 32-bit and wrap like the machine words they were designed for, so all
// fixed-point arithmetic goes through the wrapping helpers below.
#include "effects/textured_triangle.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int last_column = 319;
constexpr int last_row = 199;

int32_t wrap(int64_t value) {
    return static_cast<int32_t>(value);  // modulo 2^32
}

int32_t wrapping_add(int32_t a, int32_t b) {
    return wrap(int64_t{a} + b);
}

int32_t wrapping_mul(int32_t a, int32_t b) {
    return wrap(int64_t{a} * b);
}

int32_t wrapping_div(int32_t a, int32_t b) {
    return wrap(int64_t{a} / b);  // truncates toward zero; INT32_MIN / -1 wraps
}

// One edge walked scanline by scanline: position and texture coordinates, 16.16.
struct Edge {
    int32_t x, u, v;
    void step(const Edge& delta) {
        x = wrapping_add(x, delta.x);
        u = wrapping_add(u, delta.u);
        v = wrapping_add(v, delta.v);
    }
    // `count` steps at once: the same wrapping sums as stepping one by one.
    void step(const Edge& delta, int32_t count) {
        x = wrapping_add(x, wrapping_mul(delta.x, count));
        u = wrapping_add(u, wrapping_mul(delta.u, count));
        v = wrapping_add(v, wrapping_mul(delta.v, count));
    }
};

// Per-scanline steps from `from` to `to`, given 65536 / (to.y - from.y).
Edge edge_steps(const TexVertex& from, const TexVertex& to, int32_t reciprocal) {
    return {wrapping_mul(wrap(int64_t{to.x} - from.x), reciprocal),
            wrapping_mul(wrap(int64_t{to.u} - from.u), reciprocal),
            wrapping_mul(wrap(int64_t{to.v} - from.v), reciprocal)};
}

void draw_scanline(uint8_t* destination, const uint8_t* texture, int32_t s, const Edge& long_edge,
                   const Edge& short_edge, int32_t du, int32_t dv) {
    const Edge& left = long_edge.x < short_edge.x ? long_edge : short_edge;
    const Edge& right = long_edge.x < short_edge.x ? short_edge : long_edge;
    fill_textured_span(destination, texture, left.x >> 16, right.x >> 16, s, left.u, left.v, du, dv);
}

}  // namespace

void fill_textured_triangle(uint8_t* destination, const uint8_t* texture, TexVertex& a,
                            TexVertex& b, TexVertex& c) {
    if (a.x < 0 && b.x < 0 && c.x < 0) return;
    if (a.x > last_column && b.x > last_column && c.x > last_column) return;

    TexVertex* top = &a;
    TexVertex* middle = &b;
    TexVertex* bottom = &c;
    if (bottom->y < top->y) std::swap(top, bottom);
    if (middle->y < top->y) std::swap(top, middle);
    if (bottom->y < middle->y) std::swap(middle, bottom);

    // Widen flat tops and bottoms by a scanline so no divisor below is zero;
    // the caller's records keep the change.
    if (top->y == middle->y) top->y = wrapping_add(top->y, -1);
    if (middle->y == bottom->y) bottom->y = wrapping_add(bottom->y, 1);
    if (bottom->y < 0 || top->y > last_row) return;

    const TexVertex& A = *top;
    const TexVertex& B = *middle;
    const TexVertex& C = *bottom;
    Edge step_ac = edge_steps(A, C, wrapping_div(65536, wrap(int64_t{C.y} - A.y)));
    Edge step_ab = edge_steps(A, B, wrapping_div(65536, wrap(int64_t{B.y} - A.y)));
    Edge step_bc = edge_steps(B, C, wrapping_div(65536, wrap(int64_t{C.y} - B.y)));

    // One pair of per-pixel steps for the whole triangle, from the width
    // growth of the upper half; the shifts turn the quotient into 16.16.
    int32_t w = wrap(int64_t{step_ac.x} - step_ab.x) >> 10;
    // When the two upper edges grow alike (w = 0: a flat or wrapped triangle)
    // there is no width growth to divide by, and both steps fall back to 11
    // in 16.16, a sixth of a thousandth of a texel per pixel: each span then
    // shows, nearly unchanged, the texel its edge starts on.
    int32_t du = 11;
    int32_t dv = 11;
    if (w != 0) {
        du = wrapping_div(wrap(int64_t{wrap(int64_t{step_ac.u} - step_ab.u)} * 64), w);
        dv = wrapping_div(wrap(int64_t{wrap(int64_t{step_ac.v} - step_ab.v)} * 64), w);
    }

    Edge start = {wrapping_mul(A.x, 65536), wrapping_mul(A.u, 65536), wrapping_mul(A.v, 65536)};
    Edge long_edge = start;
    Edge short_edge = start;
    // Scanlines above row 0 are never drawn, but their steps still count:
    // apply them in one go instead of walking a far-off vertex down.
    int32_t s = A.y;
    if (s < 0) {
        int32_t skipped = wrap(int64_t{std::min(B.y, 0)} - s);
        long_edge.step(step_ac, skipped);
        short_edge.step(step_ab, skipped);
        s = std::min(B.y, 0);
    }
    for (; s < B.y; ++s) {
        if (s > 0) draw_scanline(destination, texture, s, long_edge, short_edge, du, dv);
        long_edge.step(step_ac);
        short_edge.step(step_ab);
        if (s > last_row) return;
    }
    // The short edge runs on from where the upper half left it, not from B.
    if (s < 0) {
        int32_t skipped = wrap(int64_t{std::min(C.y, 0)} - s);
        long_edge.step(step_ac, skipped);
        short_edge.step(step_bc, skipped);
        s = std::min(C.y, 0);
    }
    for (; s <= C.y; ++s) {
        if (s > 0) draw_scanline(destination, texture, s, long_edge, short_edge, du, dv);
        long_edge.step(step_ac);
        short_edge.step(step_bc);
        if (s > last_row) return;
    }
}

void fill_textured_span(uint8_t* destination, const uint8_t* texture, int32_t x_start,
                        int32_t x_end, int32_t s, int32_t u, int32_t v, int32_t du, int32_t dv) {
    if (x_end < 0 || x_start > last_column) return;
    if (x_end > last_column) x_end = last_column;
    int32_t row = static_cast<int16_t>(s - 1);
    if (row < 0 || row > last_row) return;
    if (x_start < 0) {
        // Step over the columns left of the screen in one go; the same
        // wrapping sums as stepping pixel by pixel.
        int32_t skipped = wrap(-int64_t{x_start});
        u = wrapping_add(u, wrapping_mul(du, skipped));
        v = wrapping_add(v, wrapping_mul(dv, skipped));
        x_start = 0;
    }
    uint8_t* out = destination + row * 320;
    for (int32_t x = x_start; x <= x_end; ++x) {
        out[x] = texture[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];
        u = wrapping_add(u, du);
        v = wrapping_add(v, dv);
    }
}
