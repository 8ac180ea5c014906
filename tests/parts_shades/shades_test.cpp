// The shades part: its twist table, the per-frame motion, the barrel-shaped
// stretch of the light strip and the level limit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/offset_table.h"
#include "parts/parts.h"
#include "parts/shades.h"
#include "shell/globals.h"

namespace {

// A level table whose entry tells the level and the index it was read at.
std::vector<uint16_t> tagged_level_table() {
    std::vector<uint16_t> table(shades::level_count * 256);
    for (int level = 0; level < shades::level_count; ++level)
        for (int index = 0; index < 256; ++index) table[level * 256 + index] = static_cast<uint16_t>(level << 8 | index);
    return table;
}

int level_of(uint16_t entry) { return entry >> 8; }
int index_of(uint16_t entry) { return entry & 0xFF; }

struct StripFixture {
    std::vector<uint8_t> texels = std::vector<uint8_t>(screen_pixels);
    std::vector<uint8_t> strip = std::vector<uint8_t>(shades::strip_width * screen_height);
    std::vector<uint16_t> table = tagged_level_table();
    std::vector<uint16_t> frame = std::vector<uint16_t>(screen_pixels);
    uint8_t widths[screen_height];
    StripFixture() { shades::build_row_widths(widths); }
};

}  // namespace

TEST(ShadesMotion, StartsWithTheTextureAtOffsetZeroAndTheStripAtItsTop) {
    // 256 * 7936 is a multiple of 65536.
    EXPECT_EQ(shades::texture_offset_at(0), 0u);
    EXPECT_EQ(shades::strip_row_at(0), 0);
}

TEST(ShadesMotion, StripScrollsARowEveryTwoTicksAndJumpsBackPast800) {
    const struct { uint32_t ticks; int row; } cases[] = {
        {1, 0}, {2, 1}, {3, 1}, {1000, 500}, {1600, 800}, {1601, 800}, {1602, 0}, {5000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(shades::strip_row_at(c.ticks), c.row) << "t = " << c.ticks;
}

TEST(ShadesMotion, TextureOffsetStaysInsideOneTexture) {
    for (uint32_t t = 0; t < 4000; t += 7) EXPECT_LT(shades::texture_offset_at(t), 65536u);
}

TEST(ShadesRowWidths, BulgeFromTheEdgesToTheMiddle) {
    uint8_t widths[screen_height];
    shades::build_row_widths(widths);
    EXPECT_EQ(widths[0], 98);
    EXPECT_EQ(widths[100], 160);
    EXPECT_EQ(widths[199], 99);  // y = 99 at the bottom: 9801 / 160 = 61
    for (int k = 1; k <= 100; ++k) EXPECT_GE(widths[k], widths[k - 1]) << k;
}

TEST(ShadesLightStrip, MiddleRowMapsTheStripOneToOne) {
    StripFixture f;
    for (int c = 0; c < 320; ++c) f.strip[100 * 320 + c] = static_cast<uint8_t>(c % 56);
    for (int j = 0; j < 320; ++j) f.texels[100 * 320 + j] = static_cast<uint8_t>(255 - j % 256);
    shades::apply_light_strip(f.frame.data(), f.texels.data(), f.strip.data(), f.table.data(), f.widths, 8);
    for (int j = 0; j < 320; ++j) {
        const uint16_t pixel = f.frame[100 * 320 + j];
        ASSERT_EQ(level_of(pixel), 8 + j % 56) << "column " << j;
        ASSERT_EQ(index_of(pixel), 255 - j % 256) << "column " << j;
    }
}

TEST(ShadesLightStrip, TopRowStretchesStripColumns62To257) {
    StripFixture f;
    // Mark the first and last strip columns the row should show and their outer neighbours.
    for (int c = 0; c < 320; ++c) f.strip[c] = 10;
    f.strip[61] = 1;
    f.strip[62] = 2;
    f.strip[257] = 3;
    f.strip[258] = 4;
    shades::apply_light_strip(f.frame.data(), f.texels.data(), f.strip.data(), f.table.data(), f.widths, 0);
    EXPECT_EQ(level_of(f.frame[0]), 2);
    EXPECT_EQ(level_of(f.frame[319]), 3);
    for (int j = 0; j < 320; ++j) {
        EXPECT_NE(level_of(f.frame[j]), 1);
        EXPECT_NE(level_of(f.frame[j]), 4);
    }
}

TEST(ShadesLightStrip, LevelsPastTheTableHoldAtTheLastLevel) {
    StripFixture f;
    // The table holds exactly 64 levels, so a read past it is a fault under the sanitizers.
    const struct { uint8_t strip; int level; } cases[] = {{54, 62}, {55, 63}, {56, 63}, {60, 63}, {255, 63}};
    for (int j = 0; j < 5; ++j) f.strip[100 * 320 + j] = cases[j].strip;
    shades::apply_light_strip(f.frame.data(), f.texels.data(), f.strip.data(), f.table.data(), f.widths, 8);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(level_of(f.frame[100 * 320 + j]), cases[j].level) << "strip value " << int(cases[j].strip);
}

TEST(ShadesTwistTable, WobblesThePolarCodesAndWrapsThemModulo256) {
    auto table = std::make_unique<OffsetTable>();
    shades::build_twist_table(*table);
    // Expected entries worked out independently from the formulas.
    const struct { int row, column; uint16_t entry; } cases[] = {
        {170, 159, 73 << 8 | 253},  // angle 0 plus a wobble of -3.82: low byte -3 stored as 253
        {100, 160, 254 << 8 | 32},  // radius 0 plus a wobble of -2.95: high byte -2 stored as 254
        {0, 0, 192 << 8 | 170},     // angle -86.69 stored as 170
        {199, 319, 190 << 8 | 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table->entries[c.row * 320 + c.column], c.entry) << "row " << c.row << " column " << c.column;
}

TEST(ShadesTwistTable, StaysCloseToThePolarRadiusTable) {
    auto twist = std::make_unique<OffsetTable>();
    auto polar = std::make_unique<OffsetTable>();
    shades::build_twist_table(*twist);
    build_polar_radius_table(*polar);
    auto circular = [](int a, int b) {
        int d = (a - b) & 0xFF;
        return d > 128 ? 256 - d : d;
    };
    for (int i = 0; i < offset_table_entries; ++i) {
        // Truncating the sum instead of each term can move a code by one more.
        ASSERT_LE(circular(twist->entries[i] & 0xFF, polar->entries[i] & 0xFF), 5) << i;
        ASSERT_LE(circular(twist->entries[i] >> 8, polar->entries[i] >> 8), 5) << i;
    }
}

TEST(ShadesPart, DrawsFramesFromTheShowData) {
    shades_part.init();
    std::vector<uint16_t> frame(screen_pixels);
    for (uint32_t t : {0u, 1u, 777u, 1601u, 1602u, 90000u}) {
        shades::draw_shades_frame(frame.data(), t);
        int distinct = 0;
        for (int i = 1; i < screen_pixels; ++i) distinct += frame[i] != frame[i - 1];
        EXPECT_GT(distinct, screen_pixels / 4) << "a textured frame at t = " << t;
    }
    shades_part.release();
}
