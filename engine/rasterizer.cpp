// Flat half-translucent triangles: sort the three vertices by screen row,
// step the three edges in floating point one row at a time, and blend each
// span with the halved face colour. Only span ends are truncated to integers.
#include "engine/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/scene.h"
#include "shell/rgb565.h"

namespace {

constexpr int frame_width = 320;
constexpr int last_row = 199;          // rows 1..199 are drawn, row 0 never
constexpr int span_column_limit = 319; // spans end before column 319
constexpr float right_edge = 319.0f;

// Rows this far above the screen are skipped in one step instead of being
// stepped one by one, so an edge reaching millions of rows up cannot stall a frame.
constexpr int32_t far_rows = 65536;

// ceil(y) as a row number, held inside +-2^30 so no conversion overflows.
int32_t ceil_row(float y) {
    const double row = std::ceil(static_cast<double>(y));
    return static_cast<int32_t>(std::clamp(row, -1073741824.0, 1073741824.0));
}

int32_t truncate_column(float x) {
    return static_cast<int32_t>(std::clamp(x, -1.0e9f, 1.0e9f));
}

float clamp_column(float x) { return std::clamp(x, 0.0f, right_edge); }

// Blends columns trunc(left) .. trunc(right) - 1 of row y, limited to 0..318.
void blend_span(uint16_t* frame, int32_t y, float left, float right, uint16_t halved) {
    const int32_t start = std::max(truncate_column(left), 0);
    const int32_t end = std::min(truncate_column(right), span_column_limit);
    if (end <= start) return;
    uint16_t* pixel = frame + (y << 8) + (y << 6) + start;
    for (int32_t i = start; i < end; ++i, ++pixel)
        *pixel = static_cast<uint16_t>(halved + halve_rgb565(*pixel));
}

// One row between two edge positions: clamped when the triangle leaves the
// columns, the larger unclamped value being the right end.
void edge_span(uint16_t* frame, int32_t y, float first, float second, bool clamp, uint16_t halved) {
    if (y <= 0 || y > last_row) return;
    float left = first, right = second;
    if (first > second) std::swap(left, right);
    if (clamp) {
        left = clamp_column(left);
        right = clamp_column(right);
    }
    blend_span(frame, y, left, right, halved);
}

// Steps two edges from row `y` up to (not including) `stop`; false once the
// rows have passed the bottom of the screen, where nothing more can be drawn.
bool step_edges(uint16_t* frame, int32_t y, int32_t stop, float& first, float first_step,
                float& second, float second_step, bool clamp, uint16_t halved) {
    if (y < -far_rows && stop > y + far_rows) {
        const int32_t skip = std::min(stop, int32_t{0}) - y;
        first += first_step * static_cast<float>(skip);
        second += second_step * static_cast<float>(skip);
        y += skip;
    }
    for (; y < stop; ++y) {
        if (y > last_row) return false;
        edge_span(frame, y, first, second, clamp, halved);
        first += first_step;
        second += second_step;
    }
    return true;
}

uint16_t pack_colour(const Face& face) {
    const int32_t red = static_cast<int32_t>(face.red * 0.125f);
    const int32_t green = static_cast<int32_t>(face.green * 0.25f);
    return static_cast<uint16_t>(static_cast<int32_t>(red * 2048.0f + green * 32.0f + face.blue * 0.125f));
}

}  // namespace

float scanline_prestep(float y) {
    const float k = std::nearbyint(y - 0.5f);  // ties to even, as the FPU rounds
    return 1.0f - (y - k);
}

void fill_triangle(Scene& scene, const Face& face, const ViewVertex& first,
                   const ViewVertex& second, const ViewVertex& third) {
    const ViewVertex* a = &first;
    const ViewVertex* b = &second;
    const ViewVertex* c = &third;
    for (const ViewVertex* v : {a, b, c})
        if (!std::isfinite(v->screen_x) || !std::isfinite(v->screen_y)) return;

    if (a->screen_y > 199.0f && b->screen_y > 199.0f && c->screen_y > 199.0f) return;
    if (a->screen_y < 0.0f && b->screen_y < 0.0f && c->screen_y < 0.0f) return;
    if (a->screen_x > right_edge && b->screen_x > right_edge && c->screen_x > right_edge) return;
    if (a->screen_x < 0.0f && b->screen_x < 0.0f && c->screen_x < 0.0f) return;

    if (c->screen_y < a->screen_y) std::swap(a, c);
    if (b->screen_y < a->screen_y) std::swap(a, b);
    if (c->screen_y < b->screen_y) std::swap(b, c);
    if (a->screen_y == c->screen_y) return;

    float slope_ab = 0, slope_bc = 0;
    if (b->screen_y - a->screen_y > 0) slope_ab = (b->screen_x - a->screen_x) / (b->screen_y - a->screen_y);
    if (c->screen_y - b->screen_y > 0) slope_bc = (c->screen_x - b->screen_x) / (c->screen_y - b->screen_y);
    const float slope_ac = (c->screen_x - a->screen_x) / (c->screen_y - a->screen_y);
    const float prestep_a = scanline_prestep(a->screen_y);
    float x_ab = a->screen_x + prestep_a * slope_ab;
    float x_bc = b->screen_x + scanline_prestep(b->screen_y) * slope_bc;
    float x_ac = a->screen_x + prestep_a * slope_ac;

    const uint16_t halved = halve_rgb565(pack_colour(face));
    bool clamp = false;
    for (const ViewVertex* v : {a, b, c})
        if (v->screen_x < 0.0f || v->screen_x > right_edge) clamp = true;

    uint16_t* frame = scene.frame_buffer;
    const int32_t row_a = ceil_row(a->screen_y);
    const int32_t row_b = ceil_row(b->screen_y);
    const int32_t row_c = ceil_row(c->screen_y);

    // Upper part: rows from A's down to B's. A single row is drawn between
    // the two vertices themselves rather than between prestepped edges. (Rows
    // are held to +-2^30, so their difference needs more than 32 bits.)
    const int64_t upper_rows = int64_t{row_b} - row_a;
    if (upper_rows >= 2) {
        if (!step_edges(frame, row_a, row_b, x_ab, slope_ab, x_ac, slope_ac, clamp, halved)) return;
    } else if (upper_rows == 1) {
        edge_span(frame, row_a, a->screen_x, b->screen_x, true, halved);
        x_ac += slope_ac;
    }

    // Lower part: rows from B's down to C's, one row included, so a triangle
    // whose lower part is a single row still closes the edge it shares.
    step_edges(frame, row_b, row_c, x_bc, slope_bc, x_ac, slope_ac, clamp, halved);
}
