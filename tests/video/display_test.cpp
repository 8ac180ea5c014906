// The display layer: where the picture goes in the window, what the keyboard
// hook hears from window events, and the offline display handing frames on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/video/ptc.h"
#include "platform/video/window_events.h"
#include "platform/video/window_layout.h"

namespace {

struct FitCase {
    int output_width, output_height;
    video::Viewport expected;
};

TEST(Fit43, PlacesThePictureAtFourToThree) {
    const FitCase cases[] = {
        {960, 720, {0, 0, 960, 720}},       // the default window: filled
        {1920, 1080, {240, 0, 1440, 1080}}, // wide: bars left and right
        {800, 800, {0, 100, 800, 600}},     // tall: bars top and bottom
        {1001, 750, {0, 0, 1000, 750}},     // one column too many: width rounded, left-aligned
        {3, 2, {0, 0, 3, 2}},               // 4:3 of 2 lines rounds to 3 columns
        {0, 720, {0, 0, 0, 0}},             // a window with no area shows nothing
    };
    for (const FitCase& c : cases) {
        const video::Viewport v = video::fit_4_3(c.output_width, c.output_height);
        SCOPED_TRACE(testing::Message() << c.output_width << "x" << c.output_height);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
}

// Over every window size up to 400x400: the picture stays inside, is centred
// within a pixel, touches two opposite sides, and is never stretched out of
// 4:3 by more than rounding to whole pixels.
TEST(Fit43, NeverLeavesTheWindowOrFourToThree) {
    for (int w = 1; w <= 400; ++w) {
        for (int h = 1; h <= 400; ++h) {
            const video::Viewport v = video::fit_4_3(w, h);
            ASSERT_GE(v.x, 0);
            ASSERT_GE(v.y, 0);
            ASSERT_LE(v.x + v.width, w);
            ASSERT_LE(v.y + v.height, h);
            ASSERT_LE(std::abs(2 * v.x + v.width - w), 1) << w << "x" << h;
            ASSERT_LE(std::abs(2 * v.y + v.height - h), 1) << w << "x" << h;
            ASSERT_TRUE(v.width == w || v.height == h) << w << "x" << h;
            // 3 * width = 4 * height, up to the rounding of one side to whole pixels.
            ASSERT_LE(std::abs(3 * v.width - 4 * v.height), 2) << w << "x" << h;
        }
    }
}

SDL_Event key_event(Uint32 type, SDL_Scancode key, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = key;
    event.key.repeat = repeat;
    return event;
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    return event;
}

TEST(WindowEvents, ReportPcScanCodesOfKeysGoingDownAndEscapeOnClose) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    const struct {
        const char* what;
        SDL_Event event;
        int expected;
    } cases[] = {
        {"Escape down", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), 1},
        {"Escape held", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 1), 1},
        {"Escape up", key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE), -1},
        {"A down", key_event(SDL_KEYDOWN, SDL_SCANCODE_A), 30},
        {"Space down", key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE), 57},
        {"F1 down", key_event(SDL_KEYDOWN, SDL_SCANCODE_F1), 59},
        {"F12 down, not mapped", key_event(SDL_KEYDOWN, SDL_SCANCODE_F12), 0},
        {"window closed", window_event(SDL_WINDOWEVENT_CLOSE), 1},
        {"application quit", quit, 1},
        {"window resized", window_event(SDL_WINDOWEVENT_RESIZED), -1},
        {"mouse moved", motion, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(video::scan_code_for_event(c.event), c.expected) << c.what;
}

class OfflineDisplay : public testing::Test {
protected:
    void TearDown() override { video::set_frame_sink(nullptr); }
};

TEST_F(OfflineDisplay, UpdateHandsTheLockedMemoryToTheSink) {
    PTC display;
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    Surface surface(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);

    std::vector<std::vector<uint16_t>> frames;
    video::set_frame_sink([&](const uint16_t* pixels) { frames.emplace_back(pixels, pixels + 64000); });

    auto* pixels = static_cast<uint16_t*>(surface.lock(1));
    ASSERT_NE(pixels, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint16_t>(i * 7 + frame);
        EXPECT_NE(surface.update(), 0);
        // The pointer stays valid across updates: the next frame goes into the same memory.
        EXPECT_EQ(surface.lock(1), pixels);
    }
    surface.unlock();

    ASSERT_EQ(frames.size(), 2u);
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(frames[frame][0], frame);
        EXPECT_EQ(frames[frame][63999], static_cast<uint16_t>(63999 * 7 + frame));
    }
}

TEST_F(OfflineDisplay, ClosedDisplayFailsUpdateAndClosesTwiceQuietly) {
    PTC display;
    EXPECT_FALSE(display.is_open());
    Surface early(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    EXPECT_EQ(early.update(), 0);  // not open yet

    int frames = 0;
    video::set_frame_sink([&](const uint16_t*) { ++frames; });
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    EXPECT_NE(early.update(), 0);
    display.close();
    display.close();
    EXPECT_FALSE(display.is_open());
    EXPECT_EQ(early.update(), 0);
    EXPECT_EQ(frames, 1);
}

TEST_F(OfflineDisplay, SurfaceWithoutMemoryLocksToNull) {
    PTC display;
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    for (const auto& [width, height] : {std::pair{0, 200}, {320, -1}, {1 << 20, 1 << 20}}) {
        Surface surface(&display, width, height, ptc_format_rgb565, 1, -1, -1);
        EXPECT_EQ(surface.lock(1), nullptr) << width << "x" << height;
        EXPECT_EQ(surface.update(), 0);
    }
}

}  // namespace
