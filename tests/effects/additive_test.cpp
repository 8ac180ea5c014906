// Additive drawing: the line's start test, excluded end point and pen
// clipping, the blit's clipping and byte wrap before the limit, and the
// stamp's ceiling and unused tenth row and column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effects/additive.h"

namespace {

// Checks byte-per-pixel additive drawing on zeroed or patterned 320 by 200 buffers, where a stored
// byte is offset row * 320 + column. Small cases compare against results worked out by hand, with
// a count of non-zero bytes to catch stray writes. Longer lines are compared in two stages: a slow
// walk in this file vouches for the line routine, and the line routine then vouches for the
// counted pens, so a failure in the first stage puts the second in doubt. The buffer accessor
// takes row before column, while the drawing calls take x before y.
struct Buffer {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
    uint8_t& at(int row, int column) { return pixels[row * 320 + column]; }
    int touched() const {
        int n = 0;
        for (uint8_t p : pixels) n += p != 0;
        return n;
    }
};

// Each step adds a 2 x 2 pen, so neighbouring pens overlap. From x = 10 to 12 there are pens at 10
// and 11: columns 10 to 12 on two rows make 6 touched bytes, and column 11 holds 2.
TEST(AddLine2x2, StartTestEndPointAndPenClipping) {
    struct Pixel {
        int x, y, value;
    };
    // The expected zeros at column 0 guard against spill: column 320 of row 50 is the same byte as
    // column 0 of row 51, so a missing right-edge clip would show there.
    struct {
        const char* what;
        int x1, y1, x2, y2;
        int touched;
        std::vector<Pixel> expected;
    } cases[] = {
        {"zero length draws nothing", 10, 10, 10, 10, 0, {}},
        {"end point excluded: pens at 10 and 11", 10, 10, 12, 10, 6,
         {{10, 10, 1}, {11, 10, 2}, {12, 10, 1}, {10, 11, 1}, {11, 11, 2}, {12, 11, 1}, {13, 10, 0}}},
        {"y-major, end excluded", 50, 20, 50, 23, 8, {{50, 20, 1}, {50, 21, 2}, {51, 23, 1}, {50, 24, 0}}},
        {"start at x = 320 is drawn, only left of 320", 320, 50, 317, 50, 4,
         {{319, 50, 2}, {318, 50, 1}, {319, 51, 2}, {0, 51, 0}}},
        {"start at y = 200 draws nothing", 100, 200, 100, 150, 0, {}},
        {"start left of the screen draws nothing", -1, 50, 100, 50, 0, {}},
        {"far end: stops beyond the right edge", 300, 100, 5000, 100, 40, {{319, 100, 2}, {0, 101, 0}}},
        {"far end: stops beyond the bottom", 100, 190, 100, 900, 20, {{100, 199, 2}, {101, 199, 2}}},
    };
    for (const auto& c : cases) {
        Buffer buffer;
        add_line_2x2(c.x1, c.y1, c.x2, c.y2, 1, buffer.pixels.data());
        EXPECT_EQ(buffer.touched(), c.touched) << c.what;
        for (const auto& p : c.expected) EXPECT_EQ(buffer.at(p.y, p.x), p.value) << c.what << " at " << p.x << "," << p.y;
    }
}

// The sum is cut to a byte before the cap is applied: 100 + 200 = 300 becomes 44 and stays, being
// under 63, while 62 + 1 reaches 63 exactly. Capping the full sum would give 63 for the last two
// cases.
TEST(AddLine2x2, SumWrapsThenCapsAt63) {
    struct {
        uint8_t before, value, after;
    } cases[] = {{63, 1, 63}, {62, 1, 63}, {10, 5, 15}, {100, 200, 44}, {250, 10, 4}};
    for (const auto& c : cases) {
        Buffer buffer;
        buffer.at(10, 10) = c.before;
        add_line_2x2(10, 10, 11, 10, c.value, buffer.pixels.data());  // one pen at (10, 10)
        EXPECT_EQ(buffer.at(10, 10), c.after) << int{c.before} << " + " << int{c.value};
    }
}

// The line as a plain walk with every pen pixel checked, for comparison
// with the fast walk inside the buffer.
void reference_line(int x1, int y1, int x2, int y2, uint8_t value, std::vector<uint8_t>& buffer) {
    // The limits differ on purpose of the rule under test: x = 320 is accepted, since a step left
    // brings the pen onto column 319, but y = 200 is refused even when the line heads upwards.
    if (x1 < 0 || x1 > 320 || y1 < 0 || y1 >= 200) return;
    const int dx = x2 - x1, dy = y2 - y1;
    // Equal distances count as y-major.
    const bool along_x = std::abs(dx) > std::abs(dy);
    int x = x1, y = y1;
    // References, so stepping major or minor moves x or y itself, and the pen code below needs no
    // separate case for each direction.
    int& major = along_x ? x : y;
    int& minor = along_x ? y : x;
    const int major_end = along_x ? x2 : y2;
    const int major_step = (along_x ? dx : dy) >= 0 ? 1 : -1;
    const int minor_step = (along_x ? dy : dx) >= 0 ? 1 : -1;
    const int major_twice = 2 * std::abs(along_x ? dx : dy), minor_twice = 2 * std::abs(along_x ? dy : dx);
    // For 160,100 to 300,140 the doubled distances are 280 and 80, so err starts at 80 - 140 =
    // -60. It is 20 at the second pen, which moves y, so the third pen is at 162,101.
    int err = minor_twice - major_twice / 2;
    while (major != major_end) {
        // Leaving the range ends the whole line, not just one pen. At x = -1 the walk stops even
        // though the pen's right half would cover column 0; at x = 320 or y = 200 it goes on and
        // the pixel test drops what lies outside.
        if (x < 0 || x > 320 || y < 0 || y > 200) return;
        for (int k = 0; k < 4; ++k) {
            const int px = x + (k & 1), py = y + (k >> 1);
            if (px < 0 || px >= 320 || py < 0 || py >= 200) continue;
            uint8_t& d = buffer[py * 320 + px];
            d = static_cast<uint8_t>(d + value);
            if (d > 63) d = 63;
        }
        if (err >= 0) {
            err -= major_twice;
            minor += minor_step;
        }
        major += major_step;
        err += minor_twice;
    }
}

// Lines inside, from the edge band inwards and across every edge, in all
// eight directions, over a buffer whose bytes run through 0..255 so the wrap
// shows: the result must match the checked walk byte for byte.
TEST(AddLine2x2, MatchesTheCheckedWalkOnAndAcrossTheEdges) {
    // The start 318,198 is the last position whose whole pen fits, covering columns 318 and 319
    // and rows 198 and 199.
    struct {
        int x1, y1, x2, y2;
    } lines[] = {
        {160, 100, 300, 140}, {160, 100, 20, 60},   {160, 100, 190, 180}, {160, 100, 130, 10},
        {160, 100, 260, 0},   {160, 100, 60, 199},  {10, 10, 11, 198},    {318, 198, 0, 0},
        {160, 100, 900, 130}, {160, 100, -500, 40}, {160, 100, 170, 900}, {160, 100, 140, -700},
        {160, 100, 700, 640}, {160, 100, -400, -460}, {5, 190, 60, 260},  {300, 5, 380, -40},
        {319, 50, 0, 60},     {320, 50, 10, 40},    {318, 50, 400, 70},   {100, 199, 140, 0},
        {100, 198, 60, 300},  {0, 0, 319, 199},     {320, 0, 120, 199},   {0, 199, 319, 0},
        {317, 100, 319, 300}, {2, 197, -50, 199},   {50, 3, 54, -9},      {200, 150, 200, 150},
    };
    const uint8_t values[] = {1, 7, 200};
    for (const uint8_t value : values) {
        for (const auto& l : lines) {
            std::vector<uint8_t> expected(64000);
            // Steps of 7 visit all 256 byte values within 256 columns, so every row holds every
            // value. Both buffers are refilled for each line, which keeps a mismatch tied to the
            // line named in the message.
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 7 + i / 320);
            std::vector<uint8_t> actual = expected;
            reference_line(l.x1, l.y1, l.x2, l.y2, value, expected);
            add_line_2x2(l.x1, l.y1, l.x2, l.y2, value, actual.data());
            ASSERT_EQ(actual, expected) << "line " << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2
                                        << " adding " << int{value};
        }
    }
}

// Counted pens added in one pass against the lines drawn one by one, on a
// buffer of bytes at most 63: lines inside, out through every edge (where
// the unchecked count hands over to the checked walk) and from the bottom
// row and right column, and 300 copies of one line so a count stays
// at 255.
TEST(AddCountedPens, MatchesTheLinesDrawnOneByOne) {
    // Saturating at 255 loses nothing: at value 1, 63 pens already lift a 0 to the cap. A count
    // that wrapped from 300 to 44 would fall short.
    struct {
        int x1, y1, x2, y2, copies;
    } lines[] = {
        {160, 100, 300, 140, 1}, {160, 100, -500, 40, 1}, {160, 100, 170, 900, 1}, {0, 0, 319, 199, 2},
        {320, 0, 120, 199, 1},   {319, 199, 0, 150, 1},   {0, 199, 319, 0, 1},     {2, 197, -50, 199, 3},
        {50, 3, 54, -9, 1},      {200, 150, 200, 150, 1}, {320, 50, 10, 40, 1},    {160, 100, 140, -700, 300},
        {160, 100, 900, 130, 1}, {318, 50, 400, 70, 1},   {100, 198, 60, 300, 1},  {160, 100, -400, -460, 1},
    };
    const uint8_t values[] = {0, 1, 7, 63};
    for (const uint8_t value : values) {
        std::vector<uint8_t> expected(64000);
        // With bytes and values at most 63, a sum is at most 126 and cannot wrap, so repeated
        // capped adds equal one multiplied add with a single cap. Larger start bytes would break
        // that equality.
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>((i * 7 + i / 320) % 64);
        std::vector<uint8_t> actual = expected;
        std::vector<uint8_t> counts(64000, 0);
        for (const auto& l : lines) {
            for (int k = 0; k < l.copies; ++k) {
                add_line_2x2(l.x1, l.y1, l.x2, l.y2, value, expected.data());
                count_line_2x2(l.x1, l.y1, l.x2, l.y2, counts.data());
            }
        }
        // The counts must come back as zeros, even when the value is 0 and no pixel changes.
        add_counted_pens(counts.data(), value, actual.data());
        ASSERT_EQ(actual, expected) << "adding " << int{value};
        ASSERT_EQ(counts, std::vector<uint8_t>(64000, 0)) << "counts cleared";
    }
}

TEST(AddBlitClipped, ClippingPlacesTheRightPartOfTheRectangle) {
    // Source 160 x 100, each pixel its own column + 1 (rows add 0), pitch 160.
    std::vector<uint8_t> sheet(160 * 100);
    // Values run from 1 to 160, so a drawn pixel is never mistaken for the untouched 0 and tells
    // which sheet column it came from.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 160; ++c) sheet[r * 160 + c] = static_cast<uint8_t>(c + 1);
    struct {
        const char* what;
        int x, y;
        int first_column, last_column, first_row, last_row;  // destination area drawn
        int source_column_at_first;                         // sheet column shown at first_column
    } cases[] = {
        {"x = -100 shows the right 60 columns at 0..59", -100, 20, 0, 59, 20, 119, 100},
        {"right edge clips the width", 250, 20, 250, 319, 20, 119, 0},
        {"bottom edge clips the height", 10, 150, 10, 169, 150, 199, 0},
        {"top edge clips and shifts the rows", 10, -30, 10, 169, 0, 69, 0},
    };
    // At x = -100, column 0 must show sheet column 100, value 101, and column 59 the last one,
    // value 160. The limit of 255 cannot cap a byte, so only placement matters.
    for (const auto& c : cases) {
        Buffer buffer;
        add_blit_clipped(buffer.pixels.data(), sheet.data(), c.x, c.y, 0, 0, 160, 100, 255, 320, 160);
        for (int row = 0; row < 200; ++row) {
            for (int column = 0; column < 320; ++column) {
                bool inside = column >= c.first_column && column <= c.last_column && row >= c.first_row &&
                              row <= c.last_row;
                int expected = inside ? c.source_column_at_first + (column - c.first_column) + 1 : 0;
                ASSERT_EQ(buffer.at(row, column), expected) << c.what << " at " << column << "," << row;
            }
        }
    }
}

TEST(AddBlitClipped, OffScreenPositionsDrawNothing) {
    std::vector<uint8_t> sheet(64 * 64, 9);
    // Each position is the nearest one fully outside: at -64 the 64-pixel sheet ends at -1, and
    // 320 and 200 are one past the last column and row.
    const int positions[][2] = {{-64, 0}, {320, 0}, {0, -64}, {0, 200}};
    for (const auto& p : positions) {
        Buffer buffer;
        add_blit_clipped(buffer.pixels.data(), sheet.data(), p[0], p[1], 0, 0, 64, 64, 63, 320, 64);
        EXPECT_EQ(buffer.touched(), 0) << p[0] << "," << p[1];
    }
}

// 63 + 200 = 263 wraps to 7, below the limit, so the result is darker than before. A limit of 255
// leaves 200 + 100 at its wrapped 44.
TEST(AddBlitClipped, ByteSumWrapsBeforeTheLimit) {
    struct {
        uint8_t destination, source, limit, result;
    } cases[] = {{10, 60, 63, 63}, {63, 200, 63, 7}, {10, 20, 63, 30}, {0, 63, 63, 63}, {200, 100, 255, 44}};
    for (const auto& c : cases) {
        Buffer buffer;
        buffer.at(5, 5) = c.destination;
        const uint8_t source = c.source;
        add_blit_clipped(buffer.pixels.data(), &source, 5, 5, 0, 0, 1, 1, c.limit, 320, 1);
        EXPECT_EQ(buffer.at(5, 5), c.result) << int{c.destination} << " + " << int{c.source};
    }
}

// Unlike the line and the blit, the stamp caps the full sum: 100 + 200 = 300 gives 127, where a
// byte wrap would have left 44.
TEST(AddStamp9x9, CeilingAndUnusedTenthRowAndColumn) {
    std::vector<uint8_t> sprite(100);
    // The tenth row and column hold 99 rather than 0, so using them would turn the background's
    // 100 into 127 and be noticed.
    for (int i = 0; i < 100; ++i) sprite[i] = static_cast<uint8_t>(i % 10 == 9 || i >= 90 ? 99 : 100);
    sprite[0] = 20;
    sprite[1] = 200;
    Buffer buffer;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) buffer.at(50 + r, 40 + c) = 100;
    buffer.at(50, 40) = 7;
    add_stamp_9x9(buffer.pixels.data(), sprite.data(), 40, 50);
    EXPECT_EQ(buffer.at(50, 40), 27) << "7 + 20 below the ceiling";
    EXPECT_EQ(buffer.at(50, 41), 127) << "100 + 200 = 300 capped too";
    EXPECT_EQ(buffer.at(55, 45), 127) << "100 + 100 capped at 127";
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(buffer.at(50 + k, 49), 100) << "tenth column never reaches the buffer";
        EXPECT_EQ(buffer.at(59, 40 + k), 100) << "tenth row never reaches the buffer";
    }
}

}  // namespace
