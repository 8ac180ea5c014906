// Offset tables: the polar codes at the places where truncation and the
// slightly short pi decide them, the rotozoom identity and wrap thresholds,
// and the mapper against its definition on a repeating source.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/offset_table.h"

namespace {

uint8_t angle_of(uint16_t entry) { return entry & 0xFF; }
uint8_t code_of(uint16_t entry) { return entry >> 8; }
uint16_t entry_at(const OffsetTable& table, int row, int column) {
    return table.entries[row * 320 + column];
}

std::unique_ptr<OffsetTable> make_table() { return std::make_unique<OffsetTable>(); }

struct PolarCase {
    const char* what;
    int row, column;
    int code;  // radius or depth code in the high byte
};

TEST(PolarRadiusTable, CodesAtCentreAndCorners) {
    auto table = make_table();
    build_polar_radius_table(*table);
    const PolarCase cases[] = {
        {"centre", 100, 160, 0},
        {"top-left corner, sqrt(35600)", 0, 0, 188},
        {"bottom-right corner, sqrt(35082)", 199, 319, 187},
        {"ten right of centre", 100, 170, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(code_of(entry_at(*table, c.row, c.column)), c.code) << c.what;
}

TEST(PolarDepthTable, CentreIsZeroAndNearCodesWrap) {
    auto table = make_table();
    build_polar_depth_table(*table);
    const PolarCase cases[] = {
        {"centre: infinite quotient stores 0", 100, 160, 0},
        {"radius 10: depth 400 wraps to 144", 100, 170, 144},
        {"radius 20: depth 200 fits", 100, 180, 200},
        {"top-left corner: 4000 / 188.68", 0, 0, 21},
    };
    for (const auto& c : cases) EXPECT_EQ(code_of(entry_at(*table, c.row, c.column)), c.code) << c.what;
}

TEST(PolarTables, AngleCodesAroundTheAngleCentre) {
    // The angles are centred one pixel up and left of the radii: row 99, column 159.
    auto radius = make_table();
    auto depth = make_table();
    build_polar_radius_table(*radius);
    build_polar_depth_table(*depth);
    struct AngleCase {
        const char* what;
        int row, column, code;
    } cases[] = {
        {"angle centre itself", 99, 159, 0},
        {"straight down", 150, 159, 0},
        {"straight right: just short of 64", 99, 200, 63},
        {"straight up: just short of 128", 20, 159, 127},
        {"straight left: -63", 99, 10, 193},
        {"down-right diagonal", 140, 200, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(angle_of(entry_at(*radius, c.row, c.column)), c.code) << c.what;
        EXPECT_EQ(angle_of(entry_at(*depth, c.row, c.column)), c.code) << c.what << " (depth table)";
    }
    for (uint16_t entry : radius->entries) ASSERT_NE(angle_of(entry), 128) << "code 128 never occurs";
}

TEST(RotozoomTable, ScaleOneAngleZeroIsTheIdentity) {
    auto table = make_table();
    build_rotozoom_table(*table, 1.0f, 0.0f);
    for (int i = 0; i < offset_table_entries; ++i) ASSERT_EQ(table->entries[i], i) << "entry " << i;
}

TEST(RotozoomTable, WrapThresholdsAre199And319) {
    struct RotozoomCase {
        const char* what;
        float scale;
        int row, column;
        int expected;
    } cases[] = {
        // Scale 1.005: row 199 maps to v = 199.495, strictly between 199 and 200.
        {"v between 199 and 200 ends negative: entry 0", 1.005f, 199, 160, 0},
        {"u between 319 and 320 ends negative: entry 0", 1.005f, 100, 319, 0},
        {"v below 199 rounds to nearest", 1.005f, 198, 160, 198 * 320 + 160},
        // Scale 2: the top-left corner reads (-160, -100), wrapped once on each axis.
        {"negative coordinates tile", 2.0f, 0, 0, 100 * 320 + 160},
    };
    for (const auto& c : cases) {
        auto table = make_table();
        build_rotozoom_table(*table, c.scale, 0.0f);
        EXPECT_EQ(entry_at(*table, c.row, c.column), c.expected) << c.what;
    }
}

TEST(RotozoomTable, EntriesStayInsideTheImage) {
    // Scale 3.7 reaches coordinates that two wrap passes leave in (199, 200);
    // they must not round onto row 200, past the end of the image.
    const float settings[][2] = {{1.2f, 10.0f}, {2.0f, 1.0f}, {0.5f, -37.0f}, {3.7f, 200.0f}};
    for (const auto& s : settings) {
        auto table = make_table();
        build_rotozoom_table(*table, s[0], s[1]);
        for (uint16_t entry : table->entries) ASSERT_LT(entry, 64000) << s[0] << " " << s[1];
    }
}

TEST(MapOffsetTable, MatchesItsDefinitionOnARepeatingSource) {
    // A 256x256 texture stored twice reads as if it repeated endlessly.
    std::vector<uint8_t> source(131072);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i % 65536) * 2654435761u >> 13);
    auto table = make_table();
    uint32_t state = 7;
    for (uint16_t& entry : table->entries) {
        state = state * 1103515245u + 12345u;
        entry = static_cast<uint16_t>(state >> 8);
    }
    table->entries[0] = 65535;
    table->entries[63999] = 0;
    std::vector<uint8_t> destination(64000);
    for (uint32_t offset : {0u, 1u, 3u, 40000u, 65535u}) {
        map_offset_table(*table, source.data(), destination.data(), offset);
        for (int i = 0; i < offset_table_entries; ++i) {
            ASSERT_EQ(destination[i], source[(offset + table->entries[i]) % 65536])
                << "offset " << offset << " pixel " << i;
        }
    }
}

}  // namespace
