// Flat half-translucent triangles: sort the three vertices by screen row,
// step the three edges in floating point one row at a time, and blend each
// span with the halved face colour. Only span ends are truncated to integers.
#include "engine/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

constexpr int32_t block_pixels = 8;

// Eight pixels as one 128-bit vector (SSE2 natively, WebAssembly's SIMD in
// the browser): written as vector operations, a block is a load, a few
// operations and a store in every build, where a loop of eight lanes left
// the compiler to vectorise the loop of blocks around it instead, lane by lane.
typedef uint16_t PixelBlock __attribute__((vector_size(block_pixels * sizeof(uint16_t))));

// Lane masks for a block: row n keeps lanes 0..n-1 (all ones) and none after.
struct BlockMasks {
    uint16_t lanes[block_pixels + 1][block_pixels];
    constexpr BlockMasks() : lanes{} {
        for (int n = 0; n <= block_pixels; ++n)
            for (int i = 0; i < n; ++i) lanes[n][i] = 0xFFFF;
    }
};
constexpr BlockMasks block_masks;

// Blends the first `count` of the eight pixels at `pixel` and writes the
// others back unchanged: each lane is halve_rgb565 plus the halved colour,
// chosen by a mask from the table, so no per-pixel branch.
void blend_block(uint16_t* pixel, int32_t count, uint16_t halved) {
    PixelBlock in, mask;
    std::memcpy(&in, pixel, sizeof in);
    std::memcpy(&mask, block_masks.lanes[std::min(count, block_pixels)], sizeof mask);
    const PixelBlock blended = ((in >> 1) & rgb565_halve_mask) + halved;
    const PixelBlock out = (blended & mask) | (in & ~mask);
    std::memcpy(pixel, &out, sizeof out);
}

// Blends columns start .. end - 1 of row y, given start >= 0 and end <= 319.
// The scene's spans are mostly a few pixels long, so they go in blocks of
// eight columns: the first block is written even for an empty span, which
// spares a hard-to-predict branch per row, and a block reaching past the
// span only rewrites what it read. Blocks never leave the row; a span
// starting in its last seven columns goes one pixel at a time.
void blend_span(uint16_t* frame, int32_t y, int32_t start, int32_t end, uint16_t halved) {
    uint16_t* row = frame + (y << 8) + (y << 6);
    constexpr int32_t last_block_start = frame_width - block_pixels;
    if (start <= last_block_start) {
        do {
            blend_block(row + start, std::max(end, start) - start, halved);
            start += block_pixels;
        } while (start < end && start <= last_block_start);
    }
    for (; start < end; ++start)
        row[start] = static_cast<uint16_t>(halved + halve_rgb565(row[start]));
}

// The two edges of a row side by side in one vector, lanes 0 and 1 (2 and 3
// are copies), so each row's step, its order and the truncation of both ends
// are one vector operation each (WebAssembly's scalar conversion checks its
// range on every call; the vector one saturates without a branch).
typedef float EdgePair __attribute__((vector_size(4 * sizeof(float))));
typedef int32_t ColumnPair __attribute__((vector_size(4 * sizeof(int32_t))));

// b < a ? b : a and a < b ? b : a per lane: the comparisons std::min and
// std::max make, so a NaN in `a` stays. One instruction each in both builds;
// the browser's are named, or the compiler turns a constant bound into
// WebAssembly's NaN-aware min and max, several instructions each there.
#ifdef __wasm_simd128__
EdgePair pick_min(EdgePair a, EdgePair b) { return __builtin_wasm_pmin_f32x4(a, b); }
EdgePair pick_max(EdgePair a, EdgePair b) { return __builtin_wasm_pmax_f32x4(a, b); }
#else
EdgePair choose(ColumnPair mask, EdgePair yes, EdgePair no) {
    const ColumnPair bits = (mask & reinterpret_cast<ColumnPair>(yes)) | (~mask & reinterpret_cast<ColumnPair>(no));
    return reinterpret_cast<EdgePair>(bits);
}

EdgePair pick_min(EdgePair a, EdgePair b) { return choose(b < a, b, a); }
EdgePair pick_max(EdgePair a, EdgePair b) { return choose(a < b, b, a); }
#endif

// Lane 0: the first column, trunc(std::min(first, second)); lane 1 the end,
// trunc(std::max(second, first)), so a NaN stays where it was. Ends outside
// the screen need no clamping to 0..319 first: truncation keeps their
// order, so the caller's limits on the truncated columns give the same
// span. Each end is held to +-1e9 first so no conversion overflows, and a
// NaN end comes out as the most negative int32_t, as the x86 conversion
// gives it.
ColumnPair span_ends(EdgePair edges) {
    const EdgePair swapped = __builtin_shufflevector(edges, edges, 1, 0, 3, 2);
    const EdgePair ends = __builtin_shufflevector(pick_min(edges, swapped), pick_max(swapped, edges), 0, 4, 0, 4);
    const EdgePair held = pick_min(pick_max(ends, EdgePair{} - 1.0e9f), EdgePair{} + 1.0e9f);
    const ColumnPair columns = __builtin_convertvector(held, ColumnPair);
    const ColumnPair number = ends == ends;
    return (columns & number) | (~number & std::numeric_limits<int32_t>::min());
}

// Steps two edges from row `y` up to (not including) `stop`, drawing rows
// 1..199; false when the rows go past the bottom of the screen, where
// nothing more can be drawn.
bool step_edges(uint16_t* frame, int32_t y, int32_t stop, float& first, float first_step,
                float& second, float second_step, uint16_t halved) {
    if (y < -far_rows && stop > y + far_rows) {
        const int32_t skip = std::min(stop, int32_t{0}) - y;
        first += first_step * static_cast<float>(skip);
        second += second_step * static_cast<float>(skip);
        y += skip;
    }
    const int32_t draw_stop = std::min(stop, last_row + 1);
    for (; y < draw_stop && y <= 0; ++y) {  // above the screen: stepped, not drawn
        first += first_step;
        second += second_step;
    }
    if (y < draw_stop) {
        EdgePair edges = {first, second, first, second};
        const EdgePair steps = {first_step, second_step, first_step, second_step};
        for (; y < draw_stop; ++y) {
            const ColumnPair ends = span_ends(edges);
            blend_span(frame, y, std::max(ends[0], 0), std::min(ends[1], span_column_limit), halved);
            edges += steps;
        }
        first = edges[0];
        second = edges[1];
    }
    return y >= stop;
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

    uint16_t* frame = scene.frame_buffer;
    const int32_t row_a = ceil_row(a->screen_y);
    const int32_t row_b = ceil_row(b->screen_y);
    const int32_t row_c = ceil_row(c->screen_y);

    // Upper part: rows from A's down to B's. A single row is drawn between
    // the two vertices themselves rather than between prestepped edges. (Rows
    // are held to +-2^30, so their difference needs more than 32 bits.)
    const int64_t upper_rows = int64_t{row_b} - row_a;
    if (upper_rows >= 2) {
        if (!step_edges(frame, row_a, row_b, x_ab, slope_ab, x_ac, slope_ac, halved)) return;
    } else if (upper_rows == 1) {
        // One row stepped by nothing: the span between the vertices, drawn
        // through the same loop as every other row.
        float x_a = a->screen_x, x_b = b->screen_x;
        step_edges(frame, row_a, row_a + 1, x_a, 0.0f, x_b, 0.0f, halved);
        x_ac += slope_ac;
    }

    // Lower part: rows from B's down to C's, one row included, so a triangle
    // whose lower part is a single row still closes the edge it shares.
    step_edges(frame, row_b, row_c, x_bc, slope_bc, x_ac, slope_ac, halved);
}
