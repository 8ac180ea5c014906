// The flat half-translucent triangle: coverage rules, the blend, clamping,
// the one-row parts and shared edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/rasterizer.h"
#include "engine/scene.h"

namespace {

constexpr int width = 320, height = 200;

struct Canvas {
    Scene scene{"Raster", 1, 1, 1, 1, 1};
    std::vector<uint16_t> pixels = std::vector<uint16_t>(width * height, 0);
    Canvas() { scene.frame_buffer = pixels.data(); }
    uint16_t at(int x, int y) const { return pixels[y * width + x]; }
    void draw(float red, float green, float blue, float x0, float y0, float x1, float y1, float x2, float y2) {
        Face face;
        face.red = red;
        face.green = green;
        face.blue = blue;
        const ViewVertex a{0, 0, 20, x0, y0, 0.05f}, b{0, 0, 20, x1, y1, 0.05f}, c{0, 0, 20, x2, y2, 0.05f};
        fill_triangle(scene, face, a, b, c);
    }
    void draw_white(float x0, float y0, float x1, float y1, float x2, float y2) {
        draw(255, 255, 255, x0, y0, x1, y1, x2, y2);
    }
    int covered() const {
        int n = 0;
        for (uint16_t p : pixels) n += p != 0;
        return n;
    }
};

TEST(Rasterizer, ScanlinePrestep) {
    const struct {
        float y, prestep;
    } cases[] = {{2.25f, 0.75f}, {2.0f, 1.0f}, {3.0f, 0.0f}, {0.0f, 1.0f}, {-1.25f, 0.25f}, {4.5f, 0.5f}, {-3.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(scanline_prestep(c.y), c.prestep) << "y " << c.y;
}

TEST(Rasterizer, NeverWritesRowZeroOrColumn319) {
    Canvas canvas;
    canvas.draw_white(-1000, -1000, 3000, -1000, -1000, 3000);
    for (int x = 0; x < width; ++x) EXPECT_EQ(canvas.at(x, 0), 0) << "row 0, column " << x;
    for (int y = 0; y < height; ++y) EXPECT_EQ(canvas.at(319, y), 0) << "column 319, row " << y;
    EXPECT_EQ(canvas.covered(), 319 * 199);
}

TEST(Rasterizer, DegenerateAndOffscreenTrianglesDrawNothing) {
    const struct {
        const char* what;
        float v[6];
    } cases[] = {
        {"one row", {10, 50, 200, 50, 100, 50}},
        {"below the screen", {10, 200, 300, 250, 100, 199.5f}},
        {"above the screen", {10, -1, 300, -50, 100, -0.5f}},
        {"right of the screen", {319.5f, 10, 400, 100, 330, 150}},
        {"left of the screen", {-1, 10, -40, 100, -0.1f, 150}},
        {"not a number", {10, 10, NAN, 100, 200, 150}},
        {"unbounded", {10, 10, INFINITY, 100, 200, 150}},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.draw_white(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        EXPECT_EQ(canvas.covered(), 0) << c.what;
    }
}

TEST(Rasterizer, BlendsHalfAndHalfPerChannel) {
    const struct {
        const char* channel;
        float rgb[3];
        uint16_t once, twice;
    } cases[] = {
        {"red", {248, 0, 0}, 15 << 11, 22 << 11},
        {"green", {0, 252, 0}, 31 << 5, 46 << 5},
        {"blue", {0, 0, 248}, 15, 22},
        {"all", {255, 255, 255}, 0x7BEF, (22 << 11) | (46 << 5) | 22},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.draw(c.rgb[0], c.rgb[1], c.rgb[2], 10, 10, 100, 10, 10, 100);
        EXPECT_EQ(canvas.at(20, 20), c.once) << c.channel;
        canvas.draw(c.rgb[0], c.rgb[1], c.rgb[2], 10, 10, 100, 10, 10, 100);
        EXPECT_EQ(canvas.at(20, 20), c.twice) << c.channel;
    }
    // Over white, each channel averages down and no channel carries into the next.
    Canvas over_white;
    std::fill(over_white.pixels.begin(), over_white.pixels.end(), 0xFFFF);
    over_white.draw(0, 0, 0, 10, 10, 100, 10, 10, 100);
    EXPECT_EQ(over_white.at(20, 20), 0x7BEF);
}

TEST(Rasterizer, ClampsAVertexLeftOfTheScreen) {
    Canvas canvas;
    canvas.draw_white(-50, 50.5f, 100, 20.5f, 120, 150.5f);
    for (int y = 0; y < height; ++y) {
        const bool inside = y >= 21 && y <= 150;
        int row = 0;
        for (int x = 0; x < width; ++x) row += canvas.at(x, y) != 0;
        if (!inside) {
            EXPECT_EQ(row, 0) << "row " << y;
        }
    }
    EXPECT_NE(canvas.at(0, 51), 0);
    EXPECT_NE(canvas.at(0, 60), 0);
    EXPECT_EQ(canvas.at(0, 30), 0);
}

TEST(Rasterizer, OneRowUpperPartSpansTheTwoVertices) {
    Canvas canvas;
    canvas.draw_white(10, 20.5f, 60, 21.2f, 30, 40);
    for (int x = 0; x < width; ++x) EXPECT_EQ(canvas.at(x, 21) != 0, x >= 10 && x < 60) << "column " << x;
}

// Draws the two triangles apart and together: no pixel may be covered by
// both, and on every row the covered columns must form one run.
void expect_seamless(const float first[6], const float second[6], int top, int bottom) {
    Canvas a, b, both;
    a.draw_white(first[0], first[1], first[2], first[3], first[4], first[5]);
    b.draw_white(second[0], second[1], second[2], second[3], second[4], second[5]);
    both.draw_white(first[0], first[1], first[2], first[3], first[4], first[5]);
    both.draw_white(second[0], second[1], second[2], second[3], second[4], second[5]);
    for (int y = 0; y < height; ++y) {
        int runs = 0, count = 0;
        for (int x = 0; x < width; ++x) {
            EXPECT_FALSE(a.at(x, y) != 0 && b.at(x, y) != 0) << "overlap at " << x << "," << y;
            const bool on = both.at(x, y) != 0;
            if (on) {
                EXPECT_EQ(both.at(x, y), 0x7BEF) << "blended twice at " << x << "," << y;
            }
            if (on && (x == 0 || both.at(x - 1, y) == 0)) ++runs;
            count += on;
        }
        if (y >= top && y <= bottom) {
            EXPECT_EQ(runs, 1) << "gap or missing row " << y;
        } else {
            EXPECT_EQ(count, 0) << "row " << y;
        }
    }
}

TEST(Rasterizer, SharedEdgesLeaveNoGapAndNoOverlap) {
    // Quads split along the diagonal from their top to their bottom vertex:
    // both halves step that edge alike.
    const struct {
        const char* what;
        float left[6], right[6];
        int top, bottom;
    } cases[] = {
        {"steep diagonal", {100, 10.5f, 40, 60.2f, 130, 150.7f}, {100, 10.5f, 130, 150.7f, 220, 90.3f}, 11, 150},
        // Whole-number rows prestep a full row (even y) or none (odd y); the
        // last row, 179, then spans nothing.
        {"whole-number rows", {60, 20, 10, 100, 200, 180}, {60, 20, 200, 180, 300, 50}, 20, 178},
        {"leaning far", {10.2f, 1.5f, 5, 120.5f, 300.7f, 198.2f}, {10.2f, 1.5f, 300.7f, 198.2f, 310, 30.5f}, 2, 198},
        // The left half's lower part is a single row (row 21): drawn like
        // any other lower row, it closes the edge with the right half.
        {"one-row lower part", {100, 10.5f, 150, 20.2f, 120, 21.5f}, {100, 10.5f, 120, 21.5f, 60, 15.3f}, 11, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_seamless(c.left, c.right, c.top, c.bottom);
    }
}

TEST(Rasterizer, FarOffscreenEdgesStillLandOnTheScreen) {
    // The apex lies five million rows up: its edges arrive nearly upright at
    // columns 20 and 300, and the rows above the screen are skipped in one go.
    Canvas canvas;
    canvas.draw_white(160, -5.0e6f, 20, 150, 300, 150);
    for (int y = 1; y < 140; ++y) {
        EXPECT_EQ(canvas.at(19, y), 0) << y;
        EXPECT_NE(canvas.at(21, y), 0) << y;
        EXPECT_NE(canvas.at(297, y), 0) << y;
        EXPECT_EQ(canvas.at(301, y), 0) << y;
    }
    for (int y = 150; y < height; ++y) EXPECT_EQ(canvas.at(160, y), 0) << y;
}

TEST(Rasterizer, AnEdgeComingOutNaNStaysInsideItsRow) {
    // The lower edge climbs one float step (3 to the next float) across 3e38
    // columns: its slope is infinite, and times the zero prestep of a whole
    // odd row it is NaN on its one row, 3. A NaN end counts as left of the
    // screen, so that row runs from column 0 to the long edge, beyond the
    // right side; rows 1 and 2 run from the upper edge there.
    Canvas canvas;
    canvas.draw_white(50, 0.5f, 0, 3, 3.0e38f, std::nextafter(3.0f, 4.0f));
    const int first_columns[height] = {-1, 40, 20, 0};
    for (int y = 0; y < height; ++y) {
        const int first = y <= 3 ? first_columns[y] : -1;
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(canvas.at(x, y) != 0, first >= 0 && x >= first && x < 319) << "column " << x << ", row " << y;
    }
}

// Spans are blended in blocks of eight columns that may reach past the
// span's end, and one pixel at a time in the row's last columns. Over a
// background where every pixel differs, each row must change exactly one
// run, starting at the vertical left edge, each changed pixel blended once,
// and nothing else rewritten to another value.
TEST(Rasterizer, SpansChangeOnlyTheirOwnColumns) {
    const struct {
        const char* what;
        float left, right;  // the left edge is upright at `left`; the right slants out to `right`
    } cases[] = {
        {"short, inside", 3, 12},
        {"one block exactly", 40, 48},
        {"several blocks", 17, 150},
        {"ends at the last blended column", 290, 318},
        {"runs past the right edge", 305, 400},
        {"starts in the row's last columns", 313, 360},
        {"starts on the last blended column", 318, 330},
        {"from left of the screen", -20, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        for (int i = 0; i < width * height; ++i) canvas.pixels[i] = static_cast<uint16_t>(i * 7919);
        const std::vector<uint16_t> background = canvas.pixels;
        canvas.draw(255, 255, 255, c.left, 20.5f, c.left, 60.5f, c.right, 60.5f);
        const uint16_t halved = 0x7BEF;
        const int first_column = std::max(static_cast<int>(c.left), 0);
        int widest = 0;
        for (int y = 0; y < height; ++y) {
            int runs = 0, start = -1, count = 0;
            for (int x = 0; x < width; ++x) {
                const uint16_t was = background[y * width + x];
                const bool changed = canvas.at(x, y) != was;
                if (changed) {
                    EXPECT_EQ(canvas.at(x, y), static_cast<uint16_t>(halved + ((was >> 1) & 0x7BEF)))
                        << "column " << x << ", row " << y;
                    if (start < 0) start = x;
                    ++count;
                }
                if (changed && (x == 0 || canvas.at(x - 1, y) == background[y * width + x - 1])) ++runs;
            }
            if (count == 0) continue;
            EXPECT_EQ(runs, 1) << "row " << y;
            EXPECT_EQ(start, first_column) << "row " << y;
            EXPECT_LE(start + count, 319) << "row " << y;
            widest = std::max(widest, count);
        }
        // The widest row, row 60, ends within a column of the slanted edge there (or at 319).
        const float edge_at_row_60 = c.left + (c.right - c.left) * (60.0f - 20.5f) / 40.0f;
        const int right_end = std::min(static_cast<int>(edge_at_row_60), 319);
        EXPECT_GE(first_column + widest, right_end - 1);
        EXPECT_LE(first_column + widest, right_end + 1);
    }
}

}  // namespace
