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

// Polls until the X server has taken the last picture in, for up to a second.
bool server_took_the_picture() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (video::display_busy()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

TEST(VsyncCadence, ACueFrameIsPresentedInARefreshThatHasItsPicture) {
    program_test::XDisplay screen;
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    Window window(screen);
    ASSERT_TRUE(window.open);
    uint16_t colour = 1;
    // Updates in one refresh after its picture wait for the next refresh,
    // unless a cue's frame comes: that one is presented at once. An update
    // is also left out while the X server has not taken the last picture in
    // (a busy machine), so each try checks that a plain update just before
    // the cue's was held too; a try that straddles two refreshes, or meets a
    // busy server, is made again.
    bool refresh_counted = false, cue_presented = false;
    for (int attempt = 0; attempt < 40 && !cue_presented; ++attempt) {
        window.update(colour++);
        ASSERT_TRUE(server_took_the_picture()) << "the X server never took the picture in";
        if (window.update(colour++)) continue;
        refresh_counted = true;
        if (window.update(colour++)) continue;
        video::present_next_at_once();
        cue_presented = window.update(colour++);  // a busy server may leave it out: the next try waits
    }
    ASSERT_TRUE(refresh_counted) << "every second update was presented: no refresh is counted";
    EXPECT_TRUE(cue_presented) << "the cue's frame waited for a refresh of its own";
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
