// The textured filler: off-screen rejection, the flat-top and flat-bottom
// widening written back to the caller, scanline s on row s - 1 with the
// steps of skipped scanlines still applied, the w = 0 fallback steps, and
// the span's clipping and wrap rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/textured_triangle.h"

namespace {

constexpr uint8_t untouched = 0xEE;

// Texel (u, v) holds (u + 16 v) & 127, so a pixel tells which texel it shows
// and never equals the untouched marker.
std::vector<uint8_t> make_texture() {
    std::vector<uint8_t> texture(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) texture[v * 256 + u] = static_cast<uint8_t>((u + 16 * v) & 127);
    return texture;
}

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, untouched);
    uint8_t at(int row, int column) const { return pixels[row * 320 + column]; }
    bool row_touched(int row) const {
        return std::any_of(pixels.begin() + row * 320, pixels.begin() + row * 320 + 320,
                           [](uint8_t p) { return p != untouched; });
    }
    bool any_touched() const {
        return std::any_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p != untouched; });
    }
};

TEST(TexturedTriangle, AllVerticesLeftOrRightOfTheScreenDrawNothing) {
    const auto texture = make_texture();
    struct {
        const char* what;
        TexVertex a, b, c;
    } cases[] = {
        {"all x < 0", {-1, 0, 0, 0}, {-300, 100, 0, 0}, {-5, 199, 0, 0}},
        {"all x > 319", {320, 0, 0, 0}, {900, 100, 0, 0}, {330, 199, 0, 0}},
    };
    for (auto& c : cases) {
        Canvas canvas;
        fill_textured_triangle(canvas.pixels.data(), texture.data(), c.a, c.b, c.c);
        EXPECT_FALSE(canvas.any_touched()) << c.what;
    }
}

TEST(TexturedTriangle, FlatTopAndBottomAreWidenedInTheCallersRecords) {
    const auto texture = make_texture();
    Canvas canvas;
    TexVertex a{10, 20, 0, 0}, b{50, 20, 0, 0}, c{30, 60, 0, 0};
    fill_textured_triangle(canvas.pixels.data(), texture.data(), a, b, c);
    EXPECT_EQ(a.y, 19) << "top vertex moved one scanline up";
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(c.y, 60);

    // Three equal y = 50 become scanlines 49 to 51, drawn on rows 48 to 50.
    Canvas sliver;
    TexVertex p{10, 50, 0, 0}, q{20, 50, 0, 0}, r{30, 50, 0, 0};
    fill_textured_triangle(sliver.pixels.data(), texture.data(), p, q, r);
    EXPECT_EQ(p.y, 49);
    EXPECT_EQ(q.y, 50);
    EXPECT_EQ(r.y, 51);
    EXPECT_FALSE(sliver.row_touched(47));
    for (int row = 48; row <= 50; ++row) EXPECT_TRUE(sliver.row_touched(row)) << "row " << row;
    EXPECT_FALSE(sliver.row_touched(51));
}

TEST(TexturedTriangle, ScanlinesAboveTheScreenStillStepTheEdges) {
    // The same triangle drawn 60 scanlines lower must show, row for row, what
    // the clipped one shows: skipped scanlines advance the edges exactly.
    const auto texture = make_texture();
    auto draw = [&](int shift) {
        Canvas canvas;
        TexVertex a{150, -40 + shift, 3, 7}, b{20, 30 + shift, 200, 40}, c{300, 110 + shift, 90, 250};
        fill_textured_triangle(canvas.pixels.data(), texture.data(), a, b, c);
        return canvas;
    };
    Canvas clipped = draw(0);
    Canvas whole = draw(60);
    // Scanline 1 is row 0; scanline 0 and those above it draw nothing.
    for (int row = 0; row + 60 < 200; ++row) {
        for (int column = 0; column < 320; ++column) {
            ASSERT_EQ(clipped.at(row, column), whole.at(row + 60, column)) << row << "," << column;
        }
    }
    EXPECT_TRUE(clipped.row_touched(0));
}

TEST(TexturedTriangle, ScanlineTwoHundredIsTheLastRow) {
    const auto texture = make_texture();
    Canvas canvas;  // exactly 64000 bytes: a row 200 would be out of bounds
    TexVertex a{100, 150, 0, 0}, b{10, 400, 0, 0}, c{300, 900, 0, 0};
    fill_textured_triangle(canvas.pixels.data(), texture.data(), a, b, c);
    EXPECT_TRUE(canvas.row_touched(199));
    EXPECT_FALSE(canvas.row_touched(148));
    EXPECT_TRUE(canvas.row_touched(149)) << "scanline 150 is row 149";
}

TEST(TexturedTriangle, EqualEdgeSlopesFallBackToStepsOfEleven) {
    // B lies 65536 columns right of A, one scanline down: its edge step wraps
    // to 0, equal to the vertical long edge A-C, so w = 0 and du = dv = 11
    // (16.16). The edge B-C then runs 3449 pixels left per scanline, and the
    // visible pixels at columns 0..10 sit 3439 x (scanline - 11) steps of 11
    // into their spans: texel 0 on scanline 12, 1 on 13, 2 on 15.
    const auto texture = make_texture();
    Canvas canvas;
    TexVertex a{10, 10, 0, 0}, b{65546, 11, 0, 0}, c{10, 30, 0, 0};
    fill_textured_triangle(canvas.pixels.data(), texture.data(), a, b, c);
    struct {
        int row;
        uint8_t texel;  // u = v, shown as u + 16 v
    } rows[] = {{11, 0}, {12, 17}, {13, 17}, {14, 34}};
    for (const auto& r : rows) {
        for (int column = 0; column <= 10; ++column) {
            EXPECT_EQ(canvas.at(r.row, column), r.texel) << "row " << r.row << " column " << column;
        }
        EXPECT_EQ(canvas.at(r.row, 11), untouched);
    }
}

TEST(TexturedSpan, EndsClippingAndWrap) {
    const auto texture = make_texture();
    struct {
        const char* what;
        int x_start, x_end, s, u, v, du, dv;
        int row;                   // row expected to change, -1 for none
        int first, last;           // columns expected written
        int probe_column, probe;   // one pixel's expected texel
    } cases[] = {
        {"x to x draws one pixel", 5, 5, 10, 3 << 16, 0, 65536, 0, 9, 5, 5, 5, 3},
        {"right end clipped at 319", 300, 400, 10, 0, 0, 65536, 0, 9, 300, 319, 319, 19},
        {"left pixels stepped over, texture aligned", -20, 4, 10, 0, 0, 65536, 0, 9, 0, 4, 0, 20},
        {"u of 256 wraps to texel 0", 0, 256, 2, 0, 0, 65536, 0, 1, 0, 256, 256, 0},
        {"scanline 1 is row 0", 0, 3, 1, 0, 2 << 16, 0, 0, 0, 0, 3, 3, 32},
        {"scanline 0 is skipped", 0, 3, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0},
        {"scanline 201 is skipped", 0, 3, 201, 0, 0, 0, 0, -1, 0, 0, 0, 0},
        {"row taken as 16-bit: scanline 65537 is row 0", 0, 3, 65537, 0, 0, 0, 0, 0, 0, 3, 0, 0},
        {"span wholly left", -9, -1, 10, 0, 0, 0, 0, -1, 0, 0, 0, 0},
        {"span wholly right", 320, 330, 10, 0, 0, 0, 0, -1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        fill_textured_span(canvas.pixels.data(), texture.data(), c.x_start, c.x_end, c.s, c.u, c.v, c.du, c.dv);
        if (c.row < 0) {
            EXPECT_FALSE(canvas.any_touched()) << c.what;
            continue;
        }
        for (int i = 0; i < 64000; ++i) {
            int row = i / 320, column = i % 320;
            bool inside = row == c.row && column >= c.first && column <= c.last;
            ASSERT_EQ(canvas.pixels[i] != untouched, inside) << c.what << ": pixel " << row << "," << column;
        }
        EXPECT_EQ(canvas.at(c.row, c.probe_column), c.probe) << c.what;
    }
}

}  // namespace
