// The opening part driven frame by frame with chosen timing globals: the
// base level and point gate of every phase, the rectangle zones and their
// flash view, the sync that only clears, the projection edge cases and the
// level clamp at white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "parts/opening.h"
#include "parts/parts.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "shell/sync.h"

namespace {

using opening::FrameState;

class OpeningFrame : public ::testing::Test {
protected:
    void SetUp() override {
        opening_part.init();
        drop_sync();
    }
    void TearDown() override { opening_part.release(); }

    void draw(FrameState& state, uint32_t ticks, uint32_t position) {
        frame_ticks = ticks;
        music_position = position;
        opening::draw_opening_frame(state, screen.data());
    }
    void send_sync(uint8_t value) {
        deliver_sync(value);
    }
    static uint8_t mask_at(int row, int column) { return opening::glow_mask()[row * 320 + column]; }

    // A state that has been in `position` since tick `since` (and began the
    // show at tick 0), so no position change happens on the next frame.
    static FrameState state_in(int position, int since) {
        FrameState state;
        state.last_position = position;
        state.position_start[position] = since;
        return state;
    }

    // Keeps every star far from the screen except those placed by a test.
    static void park_all_stars() {
        float* p = opening::star_points();
        for (int i = 0; i < opening::star_count; ++i) {
            p[3 * i] = 120.0f;  // z' of about 0.0004: projected far off the screen
            p[3 * i + 1] = 0.0f;
            p[3 * i + 2] = 0.001f;
        }
    }

    // At tick 0 the cloud's transform is x' = x, y' = cos 2 y - sin 2 z + 50,
    // z' = sin 2 y + cos 2 z: solve for the star that lands at (x', y', z').
    static void place_star(int i, double x, double y, double z) {
        float* p = opening::star_points() + 3 * i;
        p[0] = static_cast<float>(x);
        p[1] = static_cast<float>(std::cos(2.0) * (y - 50.0) + std::sin(2.0) * z);
        p[2] = static_cast<float>(-std::sin(2.0) * (y - 50.0) + std::cos(2.0) * z);
    }

    std::vector<uint16_t> screen = std::vector<uint16_t>(64000);
};

TEST_F(OpeningFrame, BaseLevelAndGateOfEveryPhase) {
    struct Case {
        const char* what;
        int position;
        int since;       // tick the position began
        uint32_t ticks;
        int sync_time;   // tick of the last sync
        int base, gate;
    } cases[] = {
        {"t = 0: -3 clamped to 0", 0, 0, 0, 0, 0, 0},
        {"t = 53: level 11, still no points", 0, 0, 53, 0, 11, 0},
        {"t = 54: level 12 opens the gate", 1, 0, 54, 0, 12, 1},
        {"positions 0 to 2 clamp at 128", 2, 0, 1000, 0, 128, 128},
        {"position 4, 100 ticks in", 4, 1900, 2000, 0, 126, 132},
        {"position 4, 300 ticks in", 4, 1900, 2200, 0, 162, 60},
        {"position 5 clamps at 196, no points", 5, 1900, 2400, 0, 196, 0},
        {"position 6 near white", 6, 2900, 3010, 0, 193, 0},
        {"position 7 fades back", 7, 3400, 3500, 0, 155, 0},
        {"position 7 ends clamped at 0", 7, 3400, 4000, 0, 0, 0},
        {"position 8, 20 ticks after a sync", 8, 4990, 5000, 4980, 133, 0},
        {"position 8, 50 ticks after a sync: w = 1", 8, 4000, 5000, 4950, 129, 193},
        {"position 8, long after any sync", 8, 4000, 5000, 4000, 128, 256},
    };
    for (const auto& c : cases) {
        FrameState state = state_in(c.position, c.since);
        if (c.position != 0) state.position_start[0] = 0;
        if (c.position == 5) state.position_start[4] = c.since;
        state.sync_time = c.sync_time;
        draw(state, c.ticks, c.position);
        EXPECT_EQ(state.base_level, c.base) << c.what;
        EXPECT_EQ(state.point_gate, c.gate) << c.what;
        EXPECT_EQ(state.active_points, c.position >= 8 ? 2024 : 1012) << c.what;
    }
}

TEST_F(OpeningFrame, PositionThreeHoldsTheLevels) {
    FrameState state = state_in(3, 1600);
    state.base_level = 77;
    state.point_gate = 5;
    draw(state, 1700, 3);
    EXPECT_EQ(state.base_level, 77);
    EXPECT_EQ(state.point_gate, 5);
}

TEST_F(OpeningFrame, FirstSightOfAPositionRecordsItsStart) {
    FrameState state;
    draw(state, 7, 0);
    EXPECT_EQ(state.position_start[0], 7);
    draw(state, 9, 4);
    draw(state, 12, 4);
    EXPECT_EQ(state.position_start[4], 9);
    EXPECT_EQ(state.last_position, 4);
    draw(state, 20, 40);  // a position past the table is followed but not recorded
    EXPECT_EQ(state.last_position, 40);
}

TEST_F(OpeningFrame, RectangleSyncsLightTheirZones) {
    struct Zone {
        uint8_t sync;
        int first, width;
    } zones[] = {{0xB0, 3, 45},  {0xB1, 45, 38},  {0xB2, 83, 39},  {0xB3, 122, 40}, {0xB4, 162, 34},
                 {0xB5, 196, 41}, {0xB6, 237, 38}, {0xB7, 275, 44}, {0xB8, 0, 319}};
    for (const auto& zone : zones) {
        std::fill(opening::glow_mask(), opening::glow_mask() + 64000, 0);
        FrameState state = state_in(0, 0);  // level 0: no points
        send_sync(zone.sync);
        draw(state, 0, 0);
        EXPECT_EQ(state.block_time, 0) << std::hex << int{zone.sync};
        EXPECT_EQ(state.block_mode, 0) << "the rectangle is drawn once";
        const int last = zone.first + zone.width - 1;
        for (int row : {68, 90, 113}) {
            EXPECT_GE(mask_at(row, zone.first), 30) << std::hex << int{zone.sync} << std::dec << " row " << row;
            EXPECT_GE(mask_at(row, last), 30) << std::hex << int{zone.sync} << std::dec << " row " << row;
            if (zone.first >= 5) {
                EXPECT_LE(mask_at(row, zone.first - 5), 2) << std::hex << int{zone.sync};
            }
            if (last + 5 < 320) {
                EXPECT_LE(mask_at(row, last + 5), 2) << std::hex << int{zone.sync};
            }
        }
        EXPECT_EQ(mask_at(62, zone.first + 2), 0) << "rows above 66 stay dark";
        EXPECT_LE(mask_at(120, zone.first + 2), 2) << "rows below 115 stay dark";
    }
}

TEST_F(OpeningFrame, SyncB9StartsTheFlashViewAndLightsNothing) {
    FrameState state = state_in(1, 0);
    send_sync(0xB9);
    draw(state, 500, 1);
    EXPECT_EQ(state.block_time, 500);
    EXPECT_EQ(state.sync_time, 500);
    EXPECT_EQ(*std::max_element(opening::glow_mask(), opening::glow_mask() + 64000), 0);
}

TEST_F(OpeningFrame, SyncOneClearsTheMaskWithoutFlash) {
    FrameState state = state_in(1, 0);
    std::fill(opening::glow_mask(), opening::glow_mask() + 64000, 40);
    send_sync(0x01);
    draw(state, 500, 1);
    EXPECT_FALSE(sync_waiting());
    EXPECT_EQ(state.sync_time, 500);
    EXPECT_EQ(state.block_time, -128) << "no flash view";
    const uint8_t* mask = opening::glow_mask();
    // The points of this frame may have been stamped in after the clearing;
    // everything else is 0.
    int lit = static_cast<int>(std::count_if(mask, mask + 64000, [](uint8_t v) { return v != 0; }));
    EXPECT_LT(lit, 64000 / 4);
    EXPECT_EQ(mask[0], 0) << "the unblurred border was cleared too";
}

TEST_F(OpeningFrame, FlashViewLastsSixtyFourTicks) {
    // Glow map 100, mask 0, level 128: the normal view lights every pixel at
    // level 228, the flash view shows only the (empty) mask: black.
    std::fill(opening::glow_map(), opening::glow_map() + 64000, 100);
    park_all_stars();
    FrameState state = state_in(1, 0);
    send_sync(0xB3);
    draw(state, 1000, 1);
    auto row_is_black = [&](int row) {
        return std::all_of(screen.begin() + row * 320, screen.begin() + row * 320 + 320,
                           [](uint16_t p) { return p == 0; });
    };
    draw(state, 1063, 1);
    EXPECT_TRUE(row_is_black(10)) << "tick 63 after the sync: flash view";
    draw(state, 1064, 1);
    EXPECT_FALSE(row_is_black(10)) << "tick 64: back to the glow map";
}

TEST_F(OpeningFrame, GlowMapOnlyAboveLevel128) {
    // Outside the flash view, levels above 128 show base + glow map and ignore
    // the mask; at 128 and below the mask adds in.
    park_all_stars();
    struct Case {
        const char* what;
        int position, since;
        uint32_t ticks;
        bool mask_counts;
    } cases[] = {
        {"position 4 above 128", 4, 1900, 2200, false},
        {"position 2 at 128", 2, 0, 1000, true},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> frames[2];
        for (uint8_t fill : {0, 50}) {
            std::fill(opening::glow_mask(), opening::glow_mask() + 64000, fill);
            FrameState state = state_in(c.position, c.since);
            state.position_start[4] = c.since;
            draw(state, c.ticks, c.position);
            frames[fill ? 1 : 0] = screen;
        }
        EXPECT_EQ(frames[0] != frames[1], c.mask_counts) << c.what;
    }
}

TEST_F(OpeningFrame, PointProjectionEdges) {
    std::fill(opening::sprite(), opening::sprite() + 100, 40);
    struct Case {
        const char* what;
        double x, y, z;        // wanted x', y', z' at tick 0
        bool drawn;
        int column, row;       // top-left of the stamp when drawn
    } cases[] = {
        {"z' = 0 lands on the centre", 50.0, 20.0, 0.0, true, 160, 100},
        {"column 311 is drawn", 151.5, 0.0, 256.0, true, 311, 100},
        {"column 312 is left out whole", 152.5, 0.0, 256.0, false, 0, 0},
        {"row 191 is drawn", 0.0, 91.5, 256.0, true, 160, 191},
        {"row 192 is left out whole", 0.0, 92.5, 256.0, false, 0, 0},
        {"negative z' projects as positive", 100.0, -50.0, -512.0, true, 210, 75},
    };
    for (const auto& c : cases) {
        std::fill(opening::glow_mask(), opening::glow_mask() + 64000, 0);
        park_all_stars();
        if (c.z == 0.0) {
            // z' = sin 2 y + cos 2 z is exactly 0 for y = z = 0.
            float* p = opening::star_points();
            p[0] = static_cast<float>(c.x);
            p[1] = 0.0f;
            p[2] = 0.0f;
        } else {
            place_star(0, c.x, c.y, c.z);
        }
        FrameState state = state_in(0, -1000);  // level 128, gate 128
        draw(state, 0, 0);
        ASSERT_GT(state.point_gate, 0);
        const uint8_t* mask = opening::glow_mask();
        if (!c.drawn) {
            EXPECT_EQ(*std::max_element(mask, mask + 64000), 0) << c.what << ": nothing drawn";
            continue;
        }
        // The stamp's corner is lit; two pixels left of it and above it the
        // blur has not reached.
        EXPECT_GT(mask_at(c.row, c.column), 0) << c.what;
        EXPECT_GE(mask_at(c.row + 4, c.column + 4), 30) << c.what;
        EXPECT_EQ(mask_at(c.row + 4, c.column - 2), 0) << c.what;
        EXPECT_EQ(mask_at(c.row - 2, c.column + 4), 0) << c.what;
    }
}

TEST_F(OpeningFrame, LevelSumsAboveTheTableShowWhite) {
    // Right after a sync at position 8 the base level is 254; with a full mask
    // the sums reach 315 and must show the last level, white, for every colour.
    park_all_stars();
    std::fill(opening::glow_mask(), opening::glow_mask() + 64000, 63);
    FrameState state = state_in(8, 0);
    send_sync(0x42);
    draw(state, 5000, 8);
    ASSERT_EQ(state.base_level, 254);
    for (int row = 2; row < 198; ++row)
        for (int column = 1; column < 319; ++column)
            ASSERT_EQ(screen[row * 320 + column], 0xFFFF) << row << "," << column;
}

TEST(OpeningInit, TakesTheFirst6072RandomValues) {
    zandrik::reset_random_for_tests();
    for (int i = 0; i < 6072; ++i) zandrik::random();
    const uint32_t after = zandrik::random();

    zandrik::reset_random_for_tests();
    opening_part.init();
    EXPECT_EQ(zandrik::random(), after);
    const float* p = opening::star_points();
    EXPECT_FLOAT_EQ(p[0], 16838 * 255 * (1.0f / 32767.0f) - 126.0f) << "the first draw, 16838";
    for (int i = 0; i < 3 * opening::star_count; ++i) {
        ASSERT_GE(p[i], -126.0f);
        ASSERT_LE(p[i], 129.0f);
    }
    opening_part.release();
}

TEST(OpeningBlurMask, WorksInGroupsOfFourInPlace) {
    // A single 63 at row 100, column 160: the bytes after it in the walk see
    // its blurred value, the bytes before it the original.
    std::vector<uint8_t> mask(64000, 0);
    mask[100 * 320 + 160] = 63;
    mask[0] = mask[63999] = 50;  // outside the blurred range
    opening::blur_mask(mask.data());
    struct {
        const char* where;
        int row, column, value;
    } cases[] = {{"above", 99, 160, 15}, {"left", 100, 159, 15}, {"itself", 100, 160, 3},
                 {"right", 100, 161, 1}, {"below", 101, 160, 0}};
    for (const auto& c : cases) EXPECT_EQ(mask[c.row * 320 + c.column], c.value) << c.where;
    EXPECT_EQ(mask[0], 50);
    EXPECT_EQ(mask[63999], 50);
}

}  // namespace
