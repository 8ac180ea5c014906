// The 3D scene part driven frame by frame with chosen ticks and syncs, on the
// real data files; the logo zoom also on a fixture picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/scene.h"
#include "parts/parts.h"
#include "parts/scene3d.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

using Frame = std::vector<uint16_t>;

bool all_pixels(const uint16_t* pixels, uint16_t value) {
    return std::all_of(pixels, pixels + screen_pixels, [value](uint16_t p) { return p == value; });
}

class Scene3dPart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene3d_part.init(); }
    static void TearDownTestSuite() { scene3d_part.release(); }

    void SetUp() override {
        drop_sync();
        scene3d_start(frame.data());
    }

    // One frame at the current tick (with a sync when given), then the clock moves on.
    void frame_with(int sync = -1, uint32_t ticks_on = 1) {
        if (sync >= 0) {
            deliver_sync(static_cast<uint8_t>(sync));
        }
        scene3d_draw_frame(frame.data());
        scene3d_finish_frame();
        frame_ticks = frame_ticks + ticks_on;
    }

    Frame frame = Frame(screen_pixels);
};

TEST_F(Scene3dPart, SceneHasItsCapacitiesAndCameraCa) {
    const Scene& scene = *scene3d_data().scene;
    EXPECT_EQ(scene.name, "Velk3d");
    EXPECT_EQ(scene.object_capacity, 100);
    EXPECT_EQ(scene.camera_capacity, 2);
    EXPECT_EQ(scene.slot_capacity, 106);
    // The scene file brings no camera: slot 0 is the part's own, and active.
    ASSERT_NE(scene.cameras[0], nullptr);
    EXPECT_EQ(scene.cameras[0]->name, "Ca");
    EXPECT_EQ(scene.active_camera, 0);
    EXPECT_EQ(find_slot(scene, "[Element1]", 0), 1);
}

TEST_F(Scene3dPart, FirstFrameIsDrawnOverWhite) {
    EXPECT_EQ(frame_ticks, 1u);
    EXPECT_TRUE(all_pixels(frame.data(), 0xFFFF));
    EXPECT_TRUE(all_pixels(scene3d_data().scene_buffer.get(), 0xFFFF));

    scene3d_draw_frame(frame.data());
    // Half of every pixel is the white frame before it...
    for (uint16_t p : frame) {
        ASSERT_GE(p >> 11, 15);
        ASSERT_GE((p >> 5) & 63, 31);
        ASSERT_GE(p & 31, 15);
    }
    // ...and where no face lies, the other half is the white scene buffer.
    const auto background = std::count(frame.begin(), frame.end(), uint16_t{0xF7DE});
    EXPECT_GT(background, 0);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), uint16_t{0x7BEF}), 0);
    EXPECT_FALSE(all_pixels(scene3d_data().scene_buffer.get(), 0));
    scene3d_finish_frame();
    EXPECT_TRUE(all_pixels(scene3d_data().scene_buffer.get(), 0)) << "black only after the first update";
}

// 0xC1..0xC4 only brighten the logo, so in the flight they change no pixel;
// any other unknown value is consumed and ignored.
TEST_F(Scene3dPart, FlashSyncsInTheFlightChangeNothingVisible) {
    frame_ticks = 400;
    frame_with();
    const Frame plain = frame;
    for (int value : {0xC1, 0xC2, 0xC3, 0xC4, 0x00, 0xC7, 0xFF}) {
        scene3d_start(frame.data());
        frame_ticks = 400;
        frame_with(value);
        EXPECT_EQ(frame, plain) << "sync " << value;
        EXPECT_FALSE(sync_waiting());
        const Scene3dRunState& state = scene3d_run_state();
        const bool flash = value >= 0xC1 && value <= 0xC4;
        EXPECT_EQ(state.flash_end, flash ? 400 + 63 : -64) << "sync " << value;
        EXPECT_FALSE(state.done);
        EXPECT_FALSE(state.whiteout);
    }
}

TEST_F(Scene3dPart, WhiteoutInTheFlightFadesBackThroughTheTrail) {
    frame_ticks = 300;
    frame_with(0xC6);
    EXPECT_TRUE(all_pixels(frame.data(), 0xFFFF));
    EXPECT_TRUE(scene3d_run_state().whiteout);
    EXPECT_FALSE(scene3d_run_state().done);
    frame_with();
    EXPECT_FALSE(all_pixels(frame.data(), 0xFFFF)) << "the flight goes on under the flash";
}

TEST(ZoomWindow, WindowAtTicksLeft) {
    struct Case {
        int32_t ticks_left;
        ZoomWindow window;
    };
    const Case cases[] = {
        {255, {158, 99, 161, 100}},  // the first 2D frame: three pixels of one row
        {128, {40, 25, 279, 174}},  // f just under 0.875
        {0, {0, 0, 320, 200}},       // the end: the whole picture
        {-30, {0, 0, 320, 200}},
    };
    for (const Case& c : cases) {
        const ZoomWindow w = zoom_window_at(c.ticks_left);
        EXPECT_EQ(w.x0, c.window.x0) << c.ticks_left;
        EXPECT_EQ(w.y0, c.window.y0) << c.ticks_left;
        EXPECT_EQ(w.x1, c.window.x1) << c.ticks_left;
        EXPECT_EQ(w.y1, c.window.y1) << c.ticks_left;
    }
}

TEST(ZoomWindow, SamplesTheWindowNearestNeighbour) {
    std::vector<uint8_t> picture(screen_pixels), zoom(screen_pixels);
    // No column repeats 256 columns further on, so a wrapping column step shows.
    for (int i = 0; i < screen_pixels; ++i) picture[i] = static_cast<uint8_t>(i % 320 / 2 + i / 320 * 3);

    zoom_window(zoom.data(), picture.data(), 0, 0, 320, 200);
    EXPECT_EQ(zoom, picture);

    // Steps of 2/256 column and 1/256 row: columns 158..160 of row 99 fill the screen.
    zoom_window(zoom.data(), picture.data(), 158, 99, 161, 100);
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column)
            ASSERT_EQ(zoom[row * 320 + column], picture[99 * 320 + 158 + (column * 2 >> 8)]);

    // Steps of 128/256: every picture pixel of the window is doubled both ways.
    zoom_window(zoom.data(), picture.data(), 80, 50, 240, 150);
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column)
            ASSERT_EQ(zoom[row * 320 + column], picture[(50 + row / 2) * 320 + 80 + column / 2]);
}

TEST_F(Scene3dPart, ZoomStartsInTheSameFrameFromThreeLogoPixels) {
    frame_ticks = 700;
    frame_with();
    frame_with(0xC5);
    const Scene3dRunState& state = scene3d_run_state();
    EXPECT_TRUE(state.done);
    EXPECT_EQ(state.end_tick, 701 + 255);
    const Scene3dData& data = scene3d_data();
    std::set<uint16_t> expected, shown(frame.begin(), frame.end());
    for (int column = 158; column <= 160; ++column)
        expected.insert(data.shade_table[data.picture[99 * 320 + column]]);
    EXPECT_EQ(shown, expected);

    // A flash brightens it: level 63 on the frame of the sync.
    frame_with(0xC2);
    const ZoomWindow w = zoom_window_at(254);
    const uint16_t top = data.shade_table[63 * 256 + data.picture[w.y0 * 320 + w.x0]];
    EXPECT_EQ(frame[0], top);
}

// 0xC6 and 0xC5 in either order freeze the screen: nothing is drawn any more.
TEST_F(Scene3dPart, WhiteoutAndZoomTogetherFreezeTheScreen) {
    for (auto order : {std::pair{0xC6, 0xC5}, std::pair{0xC5, 0xC6}}) {
        scene3d_start(frame.data());
        frame_ticks = 500;
        frame_with();
        frame_with(order.first);
        frame_with(order.second);
        EXPECT_TRUE(scene3d_run_state().done);
        EXPECT_TRUE(scene3d_run_state().whiteout);
        if (order.first == 0xC5) {
            EXPECT_TRUE(all_pixels(frame.data(), 0xFFFF));
        }
        const Frame frozen = frame;
        for (int sync : {-1, 0xC1, -1, 0xC5, -1}) {
            frame_with(sync, 17);
            ASSERT_EQ(frame, frozen) << std::hex << order.first << " then " << order.second;
        }
    }
}

}  // namespace
