// The live window in vsync mode counting the refreshes itself (Xvfb): one
// picture a refresh, but a frame that shows a cue's effect is presented even
// in a refresh that has its picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/video/ptc.h"
#include "tests/support/x_display.h"

namespace {

struct Window {
    PTC display;
    bool open = false;
    explicit Window(const program_test::XDisplay& screen) {
        setenv("DISPLAY", screen.name().c_str(), 1);
        setenv("ZANDRIK_PRESENT", "vsync", 1);
        open = display.open(320, 200, 0, -1, -1, -1);
    }
    // True when the update presented its picture. The window's events are
    // read first, as the show's frame wait reads them before each update.
    bool update(uint16_t colour) {
        video::pump_events();
        const std::vector<uint16_t> frame(320 * 200, colour);
        EXPECT_TRUE(display.present(frame.data(), 320, 200));
        return video::last_present_time().count() > 0;
    }
};

TEST(VsyncCadence, ACueFrameIsPresentedInARefreshThatHasItsPicture) {
    program_test::XDisplay screen;
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    Window window(screen);
    ASSERT_TRUE(window.open);
    uint16_t colour = 1;
    // Two updates in one refresh: the second waits for the next refresh. A
    // pair that straddles two refreshes presents both; try again.
    bool second_held = false;
    for (int attempt = 0; attempt < 20 && !second_held; ++attempt) {
        ASSERT_TRUE(window.update(colour++) || attempt > 0);
        // The X server takes the picture in (the show's ticks come 14 ms apart).
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        second_held = !window.update(colour++);
    }
    ASSERT_TRUE(second_held) << "every second update was presented: no refresh is counted";
    video::present_next_at_once();
    EXPECT_TRUE(window.update(colour++)) << "the cue's frame waited for a refresh of its own";
    window.display.close();
}

TEST(VsyncCadence, AnUnchangedPictureIsNotPresentedAgain) {
    program_test::XDisplay screen;
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    Window window(screen);
    ASSERT_TRUE(window.open);
    ASSERT_TRUE(window.update(7));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a new refresh
    EXPECT_FALSE(window.update(7));
    EXPECT_TRUE(window.update(8));
    window.display.close();
}

}  // namespace
