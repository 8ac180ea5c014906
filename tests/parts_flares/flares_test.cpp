// The flares part driven frame by frame with chosen ticks, song positions and
// syncs, on the real data files; the ray operations also on fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/level_filters.h"
#include "parts/flares.h"
#include "parts/parts.h"
#include "shell/globals.h"
#include "shell/sync.h"

using namespace flares;

namespace {

using Frame = std::vector<uint16_t>;

void post_sync(uint8_t value) {
    deliver_sync(value);
}

bool all_equal(const uint8_t* bytes, std::size_t count, uint8_t value) {
    return std::all_of(bytes, bytes + count, [value](uint8_t b) { return b == value; });
}

class FlaresPart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { flares_part.init(); }
    static void TearDownTestSuite() { flares_part.release(); }

    void SetUp() override {
        frame_ticks = 1000;
        music_position = 16;
        drop_sync();
        flares_start(frame.data());
    }

    // One rings frame at the current tick, then the clock moves on one tick.
    void rings_frame(int sync = -1) {
        if (sync >= 0) post_sync(static_cast<uint8_t>(sync));
        flares_rings_frame(frame.data());
        frame_ticks = frame_ticks + 1;
    }

    Frame frame = Frame(screen_pixels);
};

TEST_F(FlaresPart, FirstFrameStartsFromWhite) {
    FlaresData& data = flares_data();
    const FlaresRunState& state = flares_run_state();
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint16_t p) { return p == 0xFFFF; }));
    EXPECT_EQ(state.current, data.level_buffer2.get() + level_buffer_guard);
    EXPECT_EQ(state.other, data.level_buffer1.get() + level_buffer_guard);
    for (const auto* buffer : {data.level_buffer1.get(), data.level_buffer2.get()}) {
        EXPECT_TRUE(all_equal(buffer, level_buffer_guard, 0));
        EXPECT_TRUE(all_equal(buffer + level_buffer_guard, screen_pixels, 127));
        EXPECT_TRUE(all_equal(buffer + level_buffer_guard + screen_pixels, level_buffer_guard, 0));
    }
    EXPECT_TRUE(state.feedback);
    EXPECT_FALSE(state.square_ring);
    EXPECT_FALSE(state.second_table);

    // Level 127 is white for every colour; one blur pass only dims it a little.
    rings_frame();
    const uint16_t centre = frame[100 * screen_width + 160];
    EXPECT_GE(centre >> 11, 30);
    EXPECT_GE((centre >> 5) & 63, 60);
}

TEST_F(FlaresPart, SyncsToggleTheModes) {
    struct Case {
        std::vector<int> syncs;
        bool feedback, square_ring, second_table;
    };
    const Case cases[] = {
        {{1}, false, false, false},
        {{1, 1}, true, false, false},
        {{2}, true, true, false},
        {{3, 3, 3}, true, false, true},
        {{0x42, 0, 4}, true, false, false},
        {{1, 2, 3, 1}, true, true, true},
    };
    for (const Case& c : cases) {
        flares_start(frame.data());
        for (int value : c.syncs) {
            rings_frame(value);
            EXPECT_FALSE(sync_waiting());
        }
        const FlaresRunState& state = flares_run_state();
        EXPECT_EQ(state.feedback, c.feedback) << c.syncs.size() << " syncs from " << c.syncs[0];
        EXPECT_EQ(state.square_ring, c.square_ring) << c.syncs.size() << " syncs from " << c.syncs[0];
        EXPECT_EQ(state.second_table, c.second_table) << c.syncs.size() << " syncs from " << c.syncs[0];
    }
}

// The same frames with and without the square ring switched on.
TEST_F(FlaresPart, SquareRingOnlyInTrailMode) {
    for (bool trail : {false, true}) {
        Frame frames[2];
        for (bool square : {false, true}) {
            frame_ticks = 2000;
            flares_start(frame.data());
            if (trail) rings_frame(1);
            rings_frame(square ? 2 : -1);
            frames[square] = frame;
        }
        if (trail)
            EXPECT_NE(frames[0], frames[1]) << "trail mode draws the square ring";
        else
            EXPECT_EQ(frames[0], frames[1]) << "feedback mode draws no square ring";
    }
}

TEST_F(FlaresPart, TrailModeAtPosition19DrawsOneSetOfRings) {
    const uint32_t t = 3000;
    const float zoom1 = static_cast<float>(0.39 * std::sin(t * 3.141592654 * 0.005555555555555555) + 0.5 + 0.8);
    const int32_t angle1 = static_cast<int32_t>(179 * std::sin(0.8 * t * 3.141592654 * 0.005555555555555555) + 180);
    std::vector<uint8_t> single_set(screen_pixels, 0);
    draw_spline_rings(zoom1, angle1, single_set.data());

    for (uint32_t position : {18u, 19u}) {
        flares_start(frame.data());
        rings_frame(1);  // trail mode from here on
        music_position = position;
        frame_ticks = t;
        rings_frame();
        const uint8_t* canvas = flares_run_state().current;
        const bool only_one_set = std::equal(single_set.begin(), single_set.end(), canvas);
        EXPECT_EQ(only_one_set, position == 19) << "position " << position;
    }
}

// Square-ring texels can lift a canvas byte past level 127; it shows level 127.
TEST_F(FlaresPart, CanvasLevelsAboveTheTableShowTheTopLevel) {
    FlaresData& data = flares_data();
    std::vector<uint8_t> saved(data.texture.get(), data.texture.get() + 65536);
    Frame frames[2];
    const uint8_t texels[2] = {127, 255};
    for (int k = 0; k < 2; ++k) {
        std::fill(data.texture.get(), data.texture.get() + 65536, texels[k]);
        frame_ticks = 2000;
        flares_start(frame.data());
        rings_frame(1);
        rings_frame(2);
        frames[k] = frame;
    }
    std::copy(saved.begin(), saved.end(), data.texture.get());
    EXPECT_EQ(frames[0], frames[1]);
}

class LightPhase : public FlaresPart {
protected:
    void SetUp() override {
        FlaresPart::SetUp();
        flares_start_rays();
    }
};

// The frame the light phase would show with the rays alone, from a fresh ray canvas.
Frame rays_only_frame(const LightSource& light) {
    FlaresData& data = flares_data();
    std::vector<uint8_t> canvas(screen_pixels, 0);
    std::vector<Ray> rays(data.rays.get(), data.rays.get() + ray_count);
    cast_rays(canvas.data(), data.logo.get(), rays.data(), light.x, light.y);
    std::vector<uint8_t> glow(data.level_buffer1.get(), data.level_buffer1.get() + screen_pixels);
    blur4_decay(glow.data(), canvas.data());
    Frame frame(screen_pixels);
    for (int i = 0; i < screen_pixels; ++i) frame[i] = data.grey_ramp[std::min<uint8_t>(glow[i], 127)];
    return frame;
}

TEST_F(LightPhase, NoFlaresWhileTheLightIsOnTheLogo) {
    FlaresData& data = flares_data();
    const uint32_t t = 4321;
    const LightSource light = light_source_at(t);
    uint8_t& logo_pixel = data.logo[light.y * screen_width + light.x];
    const uint8_t saved = logo_pixel;
    for (uint8_t on_logo : {uint8_t{1}, uint8_t{0}}) {
        logo_pixel = on_logo;
        const Frame expected_without_flares = rays_only_frame(light);
        flares_start_rays();
        frame_ticks = t;
        flares_rays_frame(frame.data());
        EXPECT_EQ(frame == expected_without_flares, on_logo == 1) << "light on the logo: " << int(on_logo);
    }
    logo_pixel = saved;
}

// The glow is level buffer 1 from its first byte: the blur never writes its
// first 321 and last 323 bytes, so those show the guard's zeros and whatever
// the rings left there, through the ramp (levels past its end as its last entry).
TEST_F(LightPhase, GlowEdgesShowWhatTheBufferHeld) {
    FlaresData& data = flares_data();
    uint8_t* glow = data.level_buffer1.get();
    const uint8_t leftovers[] = {0, 5, 63, 100, 127, 128, 200, 255};
    for (int i = 63677; i < screen_pixels; ++i) glow[i] = leftovers[i % 8];
    frame_ticks = 500;
    flares_rays_frame(frame.data());
    for (int i = 0; i <= 320; ++i) ASSERT_EQ(frame[i], 0) << "pixel " << i;
    for (int i = 63677; i < screen_pixels; ++i)
        ASSERT_EQ(frame[i], data.grey_ramp[std::min<int>(leftovers[i % 8], 127)]) << "pixel " << i;
    EXPECT_EQ(data.grey_ramp[63], 0xFFFF);
    EXPECT_EQ(data.grey_ramp[127], 0x081F);
}

// Fixture rays all aimed at one far end: the near point lands 3 % of the way out.
struct RayFixture {
    std::vector<uint8_t> canvas = std::vector<uint8_t>(screen_pixels, 0);
    std::vector<uint8_t> logo = std::vector<uint8_t>(screen_pixels, 0);
    std::vector<Ray> rays = std::vector<Ray>(ray_count);
    void aim_all(int far_x, int far_y) {
        for (Ray& ray : rays) ray = {static_cast<int16_t>(far_x), static_cast<int16_t>(far_y), 0, 0, 0};
    }
};

TEST(CastRays, NearPointsOnColumnOrRowZeroAreNeverBlocked) {
    struct Case {
        int x, y, far_x, far_y;  // light and far end
        int near_x, near_y;
        bool blocked;
    };
    const Case cases[] = {
        {0, 100, 0, 0, 0, 97, false},      // near point in column 0
        {100, 0, 0, 0, 97, 0, false},      // near point in row 0
        {1, 100, 1, 0, 1, 97, true},       // one column in: on the logo
        {100, 1, 0, 1, 97, 1, true},
    };
    for (const Case& c : cases) {
        RayFixture f;
        f.aim_all(c.far_x, c.far_y);
        f.logo[c.near_y * screen_width + c.near_x] = 1;
        cast_rays(f.canvas.data(), f.logo.data(), f.rays.data(), c.x, c.y);
        EXPECT_EQ(f.rays[0].near_x, c.near_x);
        EXPECT_EQ(f.rays[0].near_y, c.near_y);
        EXPECT_EQ(f.rays[0].blocked, c.blocked) << "near point " << c.near_x << "," << c.near_y;
    }
}

TEST(CastRays, RaysStopAtTheLogoAndTheLogoIsMaskedOut) {
    RayFixture f;
    f.aim_all(160, -850);  // straight up from (160, 150): near point (160, 120)
    for (int x = 150; x < 170; ++x) f.logo[120 * screen_width + x] = 1;
    f.logo[10 * screen_width + 300] = 1;  // a logo pixel away from every ray
    f.canvas[10 * screen_width + 300] = 9;
    cast_rays(f.canvas.data(), f.logo.data(), f.rays.data(), 160, 150);
    EXPECT_EQ(f.rays[0].blocked, 1);
    EXPECT_GT(f.canvas[130 * screen_width + 160], 0) << "the ray up to its near point";
    EXPECT_EQ(f.rays[0].near_y, 120);
    EXPECT_EQ(f.canvas[120 * screen_width + 160], 0) << "masked by the logo";
    EXPECT_EQ(f.canvas[60 * screen_width + 160], 0) << "nothing beyond the near point";
    EXPECT_EQ(f.canvas[10 * screen_width + 300], 0);

    f.logo.assign(screen_pixels, 0);
    f.canvas.assign(screen_pixels, 0);
    cast_rays(f.canvas.data(), f.logo.data(), f.rays.data(), 160, 150);
    EXPECT_EQ(f.rays[0].blocked, 0);
    EXPECT_EQ(f.canvas[60 * screen_width + 160], 63) << "1024 rays on one line saturate";
}

// Flare image i is centred i/5 of the way from the light towards the target.
TEST(LensFlares, FiveImagesAlongTheLine) {
    std::vector<uint8_t> sheet(flare_sheet_width * flare_image_height * flare_count);
    for (int i = 0; i < flare_count; ++i)
        std::fill_n(sheet.begin() + i * flare_sheet_width * flare_image_height,
                    flare_sheet_width * flare_image_height, static_cast<uint8_t>(10 * (i + 1)));
    std::vector<uint8_t> canvas(screen_pixels, 0);
    draw_lens_flares(canvas.data(), sheet.data(), 60, 50, 260, 150);
    // Centres at x = 60, 100, 140, 180, 220 and y = 50, 70, 90, 110, 130.
    EXPECT_EQ(canvas[0 * screen_width + 0], 10);        // image 0 only, clipped at the corner
    EXPECT_EQ(canvas[30 * screen_width + 30], 30);      // images 0 and 1
    EXPECT_EQ(canvas[179 * screen_width + 299], 50);    // image 4 only
    EXPECT_EQ(canvas[199 * screen_width + 0], 0);       // beyond every image
    EXPECT_EQ(canvas[90 * screen_width + 139], 63);     // 10 + 20 + 30 + 40, capped
}

}  // namespace
