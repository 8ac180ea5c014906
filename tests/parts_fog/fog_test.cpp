// The fog part: the block interpolation of the colour grid, the particle
// projection with its caps, the colour waves, the cloud's draws and the mix.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "parts/fog.h"
#include "parts/parts.h"
#include "shell/globals.h"
#include "shell/random.h"

namespace {

constexpr int32_t one = 1 << 16;

std::unique_ptr<fog::ColourGrid> filled_grid(fog::GridPoint point) {
    auto grid = std::make_unique<fog::ColourGrid>();
    for (auto& row : grid->points)
        for (auto& p : row) p = point;
    return grid;
}

fog::GridPoint whole(int red, int green, int blue) { return {red * one, green * one, blue * one}; }

uint16_t rgb565(int red, int green, int blue) { return static_cast<uint16_t>(red << 11 | green << 5 | blue); }

int red_of(uint16_t p) { return p >> 11; }
int green_of(uint16_t p) { return (p >> 5) & 63; }
int blue_of(uint16_t p) { return p & 31; }

// The identity view: no rotation, no move; tint 64/64 adds each colour whole.
fog::ParticleTransform identity_view() {
    fog::ParticleTransform view{};
    for (int i = 0; i < 3; ++i) view.rotation[i][i] = 1.0f;
    return view;
}
constexpr fog::ParticleTint full_tint{64, 64, 64};

}  // namespace

TEST(FogRenderGrid, EqualPointsGiveAFlatFrame) {
    const struct { int red, green, blue; } colours[] = {{0, 0, 0}, {5, 40, 17}, {30, 61, 30}, {31, 63, 31}};
    std::vector<uint16_t> frame(screen_pixels);
    for (const auto& c : colours) {
        fog::render_grid(*filled_grid(whole(c.red, c.green, c.blue)), frame.data());
        const uint16_t expected = rgb565(c.red, c.green, c.blue);
        for (int i = 0; i < screen_pixels; ++i) ASSERT_EQ(frame[i], expected) << "pixel " << i;
    }
    // Full red, green and blue is white.
    EXPECT_EQ(frame[0], 0xFFFF);
}

TEST(FogRenderGrid, BottomRightPointReachesOnlyTheLastBlock) {
    auto grid = filled_grid(whole(0, 0, 0));
    grid->points[25][40] = whole(31, 63, 31);
    std::vector<uint16_t> frame(screen_pixels);
    fog::render_grid(*grid, frame.data());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (y < 192 || x < 312) {
                ASSERT_EQ(frame[y * 320 + x], 0) << x << "," << y;
            }
        }
    }
    // Row 7 of the block ends 7/8 of the way down its right edge: 31 * 56 / 64 = 27.1.
    EXPECT_EQ(red_of(frame[199 * 320 + 319]), 27);
    EXPECT_EQ(green_of(frame[199 * 320 + 319]), 55);
    EXPECT_EQ(frame[192 * 320 + 319], 0);  // the block's top row stays on the black top edge
}

TEST(FogRenderGrid, RowsStartOneStepInAndEndOnTheRightCorner) {
    // One block, left corners 10, right corners 2 (red) and 0 -> 8 (green):
    // steps of -1 and +1 per pixel, negative steps carried in two's complement.
    auto grid = filled_grid(whole(0, 0, 0));
    grid->points[3][5] = grid->points[4][5] = whole(10, 0, 0);
    grid->points[3][6] = grid->points[4][6] = whole(2, 8, 0);
    // The fraction carries: 0 -> 1.0 in blue is an eighth per pixel.
    grid->points[3][6].blue = grid->points[4][6].blue = one;
    std::vector<uint16_t> frame(screen_pixels);
    fog::render_grid(*grid, frame.data());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint16_t p = frame[(24 + y) * 320 + 40 + x];
            ASSERT_EQ(red_of(p), 9 - x) << x << "," << y;
            ASSERT_EQ(green_of(p), x + 1) << x << "," << y;
            ASSERT_EQ(blue_of(p), x == 7 ? 1 : 0) << x << "," << y;
        }
    }
}

TEST(FogParticles, LandOnTheGridPointTheirProjectionHits) {
    const struct { fog::ParticlePosition at; int row, column; } cases[] = {
        {{7, -5, 0}, 13, 20},    // z' = 0: no projection, the centre point
        {{-30, 30, 0}, 13, 20},
        {{4, 2, 41}, 14, 22},    // q = 0.5
        {{4, 2, -41}, 14, 22},   // |z'|: behind counts like in front
        {{-42, -26, 41}, 0, 0},  // -0.5 truncates toward zero onto column 0
        {{38, 22, 41}, 24, 39},
    };
    const fog::ParticleColour colour{3 * one, 5 * one, 7 * one};
    for (const auto& c : cases) {
        auto grid = filled_grid(whole(1, 1, 1));
        fog::splat_particles(*grid, &c.at, &colour, 1, identity_view(), full_tint);
        EXPECT_EQ(grid->points[c.row][c.column].red, 4 * one) << c.at.x << "," << c.at.y << "," << c.at.z;
        EXPECT_EQ(grid->points[c.row][c.column].green, 6 * one);
        EXPECT_EQ(grid->points[c.row][c.column].blue, 8 * one);
    }
}

TEST(FogParticles, OffTheGridAddNothing) {
    const fog::ParticlePosition misses[] = {{-44, 0, 41}, {42, 0, 41}, {0, -28, 41}, {0, 26, 41}, {1, 1, 1}};
    const fog::ParticleColour colour{3 * one, 5 * one, 7 * one};
    for (const auto& at : misses) {
        auto grid = filled_grid(whole(1, 1, 1));
        fog::splat_particles(*grid, &at, &colour, 1, identity_view(), full_tint);
        for (const auto& row : grid->points)
            for (const auto& p : row) ASSERT_EQ(p.red, one) << at.x << "," << at.y << "," << at.z;
    }
}

TEST(FogParticles, ChannelsStopJustBelowTheirCaps) {
    const struct { int32_t start, add, red_blue, green_start, green_add, green; } cases[] = {
        // red/blue start, add, result; green start, add, result
        {29 * one + one / 2, one / 4, 29 * one + 3 * one / 4, 60 * one + one / 2, one / 4, 60 * one + 3 * one / 4},
        {29 * one + one / 2, one / 2, 29 * one + one / 2, 60 * one + one / 2, one / 2, 60 * one + one / 2},
        {29 * one, 5 * one, 29 * one, 55 * one, 7 * one, 55 * one},
    };
    const fog::ParticlePosition centre{0, 0, 0};
    for (const auto& c : cases) {
        auto grid = filled_grid({c.start, c.green_start, c.start});
        const fog::ParticleColour colour{c.add, c.green_add, c.add};
        fog::splat_particles(*grid, &centre, &colour, 1, identity_view(), full_tint);
        EXPECT_EQ(grid->points[13][20].red, c.red_blue);
        EXPECT_EQ(grid->points[13][20].blue, c.red_blue);
        EXPECT_EQ(grid->points[13][20].green, c.green);
    }
}

TEST(FogParticles, CrowdedPointsStayUnderTheCapsUnderTheShowsViews) {
    std::vector<fog::ParticlePosition> positions(fog::particle_count);
    std::vector<fog::ParticleColour> colours(fog::particle_count);
    zandrik::reset_random_for_tests();
    fog::make_particles(positions.data(), colours.data(), fog::particle_count);
    auto grid = std::make_unique<fog::ColourGrid>();
    for (uint32_t t : {0u, 350u, 1234u}) {
        fog::fill_grid_with_particles(*grid, positions.data(), colours.data(), fog::particle_count, t);
        for (const auto& row : grid->points) {
            for (const auto& p : row) {
                ASSERT_GE(p.red, one);
                ASSERT_LT(p.red, fog::red_blue_cap);
                ASSERT_LT(p.green, fog::green_cap);
                ASSERT_LT(p.blue, fog::red_blue_cap);
            }
        }
    }
}

// The grid points are found in batches and the cloud is converted in
// slices; the result must be that of adding one particle at a time, in
// order, across batch and slice boundaries.
TEST(FogParticles, BatchedSplatsMatchOneParticleAtATime) {
    constexpr int count = fog::particle_count + 500;
    std::vector<fog::ParticlePosition> positions(count);
    std::vector<fog::ParticleColour> colours(count);
    zandrik::reset_random_for_tests();
    fog::make_particles(positions.data(), colours.data(), count);
    const uint32_t t = 777;
    fog::ParticleTransform transforms[fog::transform_count];
    fog::make_particle_transforms(t, transforms);
    const fog::ParticleTint tint = fog::make_particle_tint(t);
    for (int n : {fog::particle_count, count}) {
        SCOPED_TRACE(n);
        auto batched = std::make_unique<fog::ColourGrid>();
        fog::fill_grid_with_particles(*batched, positions.data(), colours.data(), n, t);
        auto single = filled_grid(whole(1, 1, 1));
        for (const fog::ParticleTransform& transform : transforms)
            for (int i = 0; i < n; ++i)
                fog::splat_particles(*single, &positions[i], &colours[i], 1, transform, tint);
        for (int j = 0; j < fog::grid_rows; ++j) {
            for (int k = 0; k < fog::grid_columns; ++k) {
                ASSERT_EQ(batched->points[j][k].red, single->points[j][k].red) << j << "," << k;
                ASSERT_EQ(batched->points[j][k].green, single->points[j][k].green) << j << "," << k;
                ASSERT_EQ(batched->points[j][k].blue, single->points[j][k].blue) << j << "," << k;
            }
        }
    }
}

TEST(FogParticles, DrawsSixValuesPerParticleInOrder) {
    // The generator's first six values are 16838, 5758, 10113, 17515, 31051, 5627.
    zandrik::reset_random_for_tests();
    fog::ParticlePosition position;
    fog::ParticleColour colour;
    fog::make_particles(&position, &colour, 1);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, -20);
    EXPECT_EQ(position.z, -12);
    EXPECT_EQ(colour.red, 361987);
    EXPECT_EQ(colour.green, 1304181);
    EXPECT_EQ(colour.blue, 116293);
    EXPECT_EQ(zandrik::random(), 23010u) << "the seventh value is left for the next particle";
}

TEST(FogWaves, StartAtTheirPhaseAndStayInRange) {
    auto grid = std::make_unique<fog::ColourGrid>();
    fog::fill_grid_with_waves(*grid, 0);
    EXPECT_EQ(grid->points[0][0].red, 23 * one);    // 16 + 7 cos 0 + 7 sin 0
    EXPECT_EQ(grid->points[0][0].green, 47 * one);  // 32 + 15 sin 0 + 15 cos 0
    EXPECT_EQ(grid->points[0][0].blue, 16 * one);
    for (uint32_t t = 0; t < 3000; t += 13) {
        fog::fill_grid_with_waves(*grid, t);
        for (const auto& row : grid->points) {
            for (const auto& p : row) {
                ASSERT_EQ(p.red & 0xFFFF, 0);
                ASSERT_GE(p.red, 2 * one);
                ASSERT_LE(p.red, 30 * one);
                ASSERT_GE(p.green, 2 * one);
                ASSERT_LE(p.green, 62 * one);
                ASSERT_GE(p.blue, 2 * one);
                ASSERT_LE(p.blue, 30 * one);
            }
        }
    }
}

TEST(FogMix, KeepsHalfTheOldScreenAndAQuarterOfFrameAndBackground) {
    const struct { uint16_t screen, frame, background, result; } cases[] = {
        {0xFFFF, 0x0000, 0x0000, 0x7BEF},          // white fades by half
        {0x0000, 0xFFFF, 0x0000, 0x39E7},          // a quarter of the grid picture
        {0x0000, 0x0000, 0xFFFF, 0x39E7},          // a quarter of the background
        {0xFFFF, 0xFFFF, 0xFFFF, 0xF7DE},  // all white: each halving drops the lowest bit of every channel
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> screen(screen_pixels, c.screen);
        std::vector<uint16_t> frame(screen_pixels, c.frame);
        std::vector<uint16_t> background(screen_pixels, static_cast<uint16_t>((c.background >> 1) & 0x7BEF));
        fog::mix_fog_frame(screen.data(), frame.data(), background.data());
        EXPECT_EQ(screen[0], c.result);
        EXPECT_EQ(screen[screen_pixels - 1], c.result);
    }
}

TEST(FogPart, FirstFramesFadeInFromWhite) {
    fog_part.init();
    std::vector<uint16_t> screen(screen_pixels, 0xFFFF);
    fog::start_fog_run();
    fog::draw_fog_frame(screen.data(), 0, 31);
    // Half of white is kept: every channel is still at least half full.
    for (int i = 0; i < screen_pixels; ++i) {
        ASSERT_GE(red_of(screen[i]), 15) << i;
        ASSERT_GE(green_of(screen[i]), 31) << i;
        ASSERT_GE(blue_of(screen[i]), 15) << i;
    }
    // Both phases draw from the loaded data; the particle phase stays once begun.
    for (uint32_t position : {33u, 34u, 35u}) fog::draw_fog_frame(screen.data(), 100 + position, position);
    fog_part.release();
}
