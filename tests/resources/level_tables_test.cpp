// LevelTable builders: the endpoints of every kind of level run, and that a
// builder writes exactly its own levels.
#include <gtest/gtest.h>

#include <vector>

#include "resources/level_tables.h"

namespace {

// Builds level tables from small made-up palettes and compares chosen levels with RGB565 words
// worked out by hand or by rgb565(). A table holds 256 words per level, one for each palette
// colour, and the builders write through a bare pointer. GuardedTable therefore surrounds the
// built levels with guard words, which show a builder that writes too many levels.
constexpr int colours = 256;
constexpr uint16_t guard = 0xBEEF;

// A palette that covers the whole 6-bit range in every component.
std::vector<uint8_t> varied_palette() {
    std::vector<uint8_t> palette(768);
    for (int c = 0; c < colours; ++c) {
        palette[3 * c] = static_cast<uint8_t>(c % 64);
        // 7 and 13 are odd, so their multiples modulo 64 pass through all 64 values, in a
        // different order for each component.
        palette[3 * c + 1] = static_cast<uint8_t>((c * 7) % 64);
        palette[3 * c + 2] = static_cast<uint8_t>((c * 13 + 5) % 64);
    }
    return palette;
}

// All colours are alike, so the tests need to look only at colour 0.
std::vector<uint8_t> flat_palette(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> palette(768);
    for (int c = 0; c < colours; ++c) {
        palette[3 * c] = r;
        palette[3 * c + 1] = g;
        palette[3 * c + 2] = b;
    }
    return palette;
}

// Expects components from 0 to 63. Red and blue are halved to five bits and green keeps six: (10,
// 40, 16) packs as 5, 40, 8.
uint16_t rgb565(const std::vector<uint8_t>& palette, int c) {
    return static_cast<uint16_t>((palette[3 * c] / 2) << 11 | palette[3 * c + 1] << 5 | palette[3 * c + 2] / 2);
}

// A table with one guard level before and after the `levels` built ones.
struct GuardedTable {
    // Inside the initialisers `levels` is the parameter, so sizing `words` before the member is
    // set is fine.
    explicit GuardedTable(int levels) : words((levels + 2) * colours, guard), levels(levels) {}
    uint16_t* start() { return words.data() + colours; }
    // Level 0 is the first built level, one row behind the leading guard.
    uint16_t at(int level, int c) const { return words[(level + 1) * colours + c]; }
    bool guards_intact() const {
        for (int c = 0; c < colours; ++c)
            if (words[c] != guard || words[(levels + 1) * colours + c] != guard) return false;
        return true;
    }
    std::vector<uint16_t> words;
    int levels;
};

}  // namespace

TEST(LevelTables, FadeLevelsRiseFromBlackShortOfTheColour) {
    const auto palette = varied_palette();
    for (const int n : {32, 64}) {
        GuardedTable table(n);
        make_fade_levels(table.start(), palette.data(), n);
        for (int c = 0; c < colours; ++c) EXPECT_EQ(table.at(0, c), 0x0000) << n << " " << c;
        EXPECT_TRUE(table.guards_intact()) << n;
    }
    // White at its last level: (n - 1) / n of 63, truncated.
    const auto white = flat_palette(63, 63, 63);
    const struct {
        int n;
        uint16_t last;
    } cases[] = {{64, 31 << 11 | 62 << 5 | 31}, {32, 30 << 11 | 61 << 5 | 30}, {1, 0x0000}};
    for (const auto& c : cases) {
        GuardedTable table(c.n);
        make_fade_levels(table.start(), white.data(), c.n);
        EXPECT_EQ(table.at(c.n - 1, 0), c.last) << c.n;
    }
}

TEST(LevelTables, WhiteLevelsRunFromTheColourToWhite) {
    const auto palette = varied_palette();
    GuardedTable table(64);
    make_white_levels(table.start(), palette.data(), 64);
    for (int c = 0; c < colours; ++c) {
        EXPECT_EQ(table.at(0, c), rgb565(palette, c)) << c;
        EXPECT_EQ(table.at(63, c), 0xFFFF) << c;
    }
    EXPECT_TRUE(table.guards_intact());
    // Level 16 of 64: components at or below 16 are lifted to the ramp
    // (8 in five bits, 16 in six); brighter ones keep their value.
    const auto mixed = flat_palette(10, 40, 16);
    make_white_levels(table.start(), mixed.data(), 64);
    EXPECT_EQ(table.at(16, 0), 8 << 11 | 40 << 5 | 8);
}

// The level is added to each component and the sum stops at 63 before packing. (60, 20, 2) at
// level 20 becomes 63, 40, 22, packed as 31, 40, 11.
TEST(LevelTables, BrightLevelsSaturate) {
    const struct {
        uint8_t r, g, b;
        int level;
        uint16_t expected;
    } cases[] = {
        {63, 63, 63, 0, 0xFFFF},  {63, 63, 63, 37, 0xFFFF}, {63, 63, 63, 63, 0xFFFF},
        {0, 0, 0, 0, 0x0000},     {0, 0, 0, 10, 5 << 11 | 10 << 5 | 5},
        {60, 20, 2, 20, 31 << 11 | 40 << 5 | 11}, {0, 0, 0, 63, 31 << 11 | 63 << 5 | 31},
    };
    for (const auto& c : cases) {
        const auto palette = flat_palette(c.r, c.g, c.b);
        GuardedTable table(64);
        make_bright_levels(table.start(), palette.data(), 64);
        EXPECT_EQ(table.at(c.level, 0), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " level " << c.level;
        EXPECT_TRUE(table.guards_intact());
    }
}

TEST(LevelTables, FadeTablePutsTheWhiteLevelsBehindTheFade) {
    const auto palette = varied_palette();
    GuardedTable table(64);
    // 32 fade levels and 32 white levels fill the table exactly; level 32 is the first white one,
    // which is the plain colour.
    make_fade_table(table.start(), palette.data(), 32, 32);
    for (int c = 0; c < colours; ++c) {
        EXPECT_EQ(table.at(0, c), 0x0000) << c;
        EXPECT_EQ(table.at(32, c), rgb565(palette, c)) << c;
    }
    EXPECT_TRUE(table.guards_intact());
}

TEST(LevelTables, OnlyTheLowSixteenBitsOfTheLevelCountCount) {
    const auto palette = varied_palette();
    GuardedTable table(2);
    // 0x10002 counts as 2; taken in full it would write far past the table.
    make_bright_levels(table.start(), palette.data(), 0x10000 + 2);
    EXPECT_EQ(table.at(0, 5), rgb565(palette, 5));
    EXPECT_TRUE(table.guards_intact());
    GuardedTable empty(0);
    // Both counts come down to 0, so nothing may be written: this table consists of its two guard
    // levels alone.
    make_fade_table(empty.start(), palette.data(), 0x10000, 0x10000);
    EXPECT_TRUE(empty.guards_intact());
}
