// The demo's own window under a private X server (Xvfb), typed into with
// xdotool as a viewer would: F12 saves the frame on screen, at 1600x1200,
// beside the executable; F11 and Alt+Enter switch to fullscreen and back;
// neither reaches the show, which plays to its end in its usual time. A
// window manager (openbox) runs on the server, as on a desktop, when it is
// installed: fullscreen is the window manager's to grant. The show runs on a
// module built here: the song races to the picture sequence,
// which flashes a picture on every row for six seconds, then races to its
// end, so any moment there shows a bright frame the offline show also draws.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forge/xm_writer.h"
#include "tests/support/program_runner.h"
#include "tests/support/x_display.h"
#include "tests/support/xm_fixture.h"

namespace {

namespace fs = std::filesystem;
using program_test::Command;
using program_test::Result;
using program_test::Running;
using program_test::XDisplay;
using namespace std::chrono_literals;

const std::string window_title = "Quillane's hypedemo";
const std::string key_at_the_prompt = "x";
constexpr int screen_width = 1280, screen_height = 1024;

// Orders 0-24 and 27-37: one row at one tick (20 ms); 25 and 26, the picture
// sequence: 48 rows of 3 ticks, each with a sync. Restarts at 0, which ends
// the show.
std::vector<uint8_t> picture_module() {
    xm::Module module = program_test::tone_module("window test", 2, 1, 125);
    xm::Pattern quick;
    quick.rows = 1;
    quick.cells.resize(2);
    quick.at(0, 0, 2) = {0, 0, 0, 0x0F, 1};  // speed 1
    xm::Pattern flashes;
    flashes.rows = 48;
    flashes.cells.resize(48 * 2);
    flashes.at(0, 0, 2) = {0, 0, 0, 0x0F, 3};  // speed 3
    for (int row = 0; row < 48; ++row) flashes.at(row, 1, 2) = {0, 0, 0, xm::sync_effect, 0x01};
    module.patterns = {quick, flashes};
    module.orders.assign(38, 0);
    module.orders[25] = module.orders[26] = 1;
    return xm::write_module(module);
}

class LiveWindow : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::canonical(temp_.path()).string();  // as the demo finds its own directory
        chmod(dir_.c_str(), 0755);
        for (const char* name : {"zandrik", "zandrik-capture", "zandrik.dat", "ZANDRIK.3DS"})
            fs::copy_file(std::string(ZANDRIK_BIN_DIR) + "/" + name, dir_ + "/" + name);
        const std::vector<uint8_t> module = picture_module();
        std::ofstream(dir_ + "/ZANDRIK.XM", std::ios::binary)
            .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    }
    void TearDown() override { chmod(dir_.c_str(), 0755); }

    // The offline show of the same data: the hash of every frame, and its length in seconds.
    std::set<std::string> offline_frames(double& seconds) {
        Command capture;
        capture.program = dir_ + "/zandrik-capture";
        capture.args = {"--hashes", dir_ + "/offline.txt"};
        EXPECT_EQ(program_test::run(capture, "").exit_code, 0);
        std::set<std::string> hashes;
        std::ifstream in(dir_ + "/offline.txt");
        std::string frame, ticks, position, hash;
        std::size_t count = 0;
        while (in >> frame >> ticks >> position >> hash) {
            hashes.insert(hash);
            ++count;
        }
        seconds = count / 70.0;
        return hashes;
    }

    Command demo(const XDisplay& x) const {
        Command launch;
        launch.program = dir_ + "/zandrik";
        launch.time_limit_ms = 60000;
        // In the sanitizer build SDL's X11 video leaves D-Bus and GL driver
        // allocations behind at exit; they are not the demo's, whose own leaks
        // are checked on the offline show.
        launch.environment.set = {{"DISPLAY", x.name()},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"ZANDRIK_SCALING", "blocks"},  // the pixel-perfect choice, checked block by block
                                  {"ASAN_OPTIONS", "detect_leaks=0"}};
        launch.environment.unset = {"WAYLAND_DISPLAY"};
        return launch;
    }

    const program_test::TempDir temp_;
    std::string dir_;
};

// The window's size once `done` holds for it, polled for up to 3 s (a window
// without a window manager may never change: the last size seen then).
template <typename Done>
std::string size_when(const program_test::XDisplay& x, const std::string& window, Done done) {
    std::string size = x.window_size(window);
    for (int attempt = 0; attempt < 60 && !done(size); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size = x.window_size(window);
    }
    return size;
}

// The screenshot as the 320x200 frame it shows, checking on the way that
// every 5x6 block is one colour; the frame's FNV-1a hash as zandrik-capture
// writes it, or "" when the picture is not such a screenshot.
std::string screenshot_frame_hash(const std::string& path, bool& bright) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "";
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool read = image.width == 1600 && image.height == 1200 &&
                      png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    if (!read) return "";
    unsigned long long hash = 0xcbf29ce484222325ull;
    long brightness = 0;
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx) {
            const uint8_t* corner = rgb.data() + ((sy * 6) * 1600 + sx * 5) * 3;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 5; ++x)
                    if (std::memcmp(corner + (y * 1600 + x) * 3, corner, 3) != 0) return "";
            // 8-bit channels widened from 5 and 6 bits: the top bits are the frame's.
            const unsigned pixel = (corner[0] >> 3) << 11 | (corner[1] >> 2) << 5 | corner[2] >> 3;
            hash = (hash ^ (pixel & 0xFF)) * 0x100000001b3ull;
            hash = (hash ^ (pixel >> 8)) * 0x100000001b3ull;
            brightness += corner[0] + corner[1] + corner[2];
        }
    bright = brightness > 200 * 320 * 3 * 32;  // an average channel above 32
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// The grabbed screen shows black bars of `bar` lines above and below and in
// between blocks of columns x rows pixels of one colour each: "" when so,
// else where not.
std::string sharp_blocks_between_bars(const std::vector<uint8_t>& screen, int columns, int rows, int bar) {
    const auto pixel = [&](int x, int y) { return screen.data() + (static_cast<std::size_t>(y) * screen_width + x) * 3; };
    for (int y = 0; y < screen_height; ++y) {
        const bool in_bar = y < bar || y >= screen_height - bar;
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t* p = pixel(x, y);
            if (in_bar && p[0] + p[1] + p[2] != 0) return "bar not black at " + std::to_string(x) + "," + std::to_string(y);
            if (!in_bar && std::memcmp(p, pixel(x - x % columns, y - (y - bar) % rows), 3) != 0)
                return "block not one colour at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

TEST_F(LiveWindow, ScreenshotAndFullscreenStayInTheWindowAndKeepTheShowsTime) {
    if (!program_test::program_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    XDisplay x(screen_width, screen_height);
    if (!x.running()) GTEST_SKIP() << "Xvfb is not installed";
    const bool managed = x.start_window_manager();
    double show_seconds = 0;
    const std::set<std::string> frames = offline_frames(show_seconds);
    ASSERT_GT(show_seconds, 5.0);

    Running running(demo(x), key_at_the_prompt);
    ASSERT_TRUE(running.started());
    const std::string window = x.window(window_title);
    ASSERT_NE(window, "") << "the window did not show";
    const auto shown = std::chrono::steady_clock::now();
    const std::string windowed = x.window_size(window);

    std::this_thread::sleep_until(shown + 2s);  // in the picture sequence
    EXPECT_TRUE(x.press(window, "F12"));
    std::this_thread::sleep_until(shown + 3s);
    const std::string full_size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
    EXPECT_TRUE(x.press(window, "F11"));
    // Polled: the window takes the screen, then the show draws into it.
    const std::string fullscreen = size_when(x, window, [&](const std::string& size) { return size == full_size; });
    std::vector<uint8_t> screen;
    for (int attempt = 0; attempt < 40; ++attempt) {
        screen = x.grab_screen(dir_ + "/screen.rgb");
        if (!managed || sharp_blocks_between_bars(screen, 4, 5, 12).empty()) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(x.press(window, "alt+Return"));
    const std::string back = size_when(x, window, [&](const std::string& size) { return size == windowed; });

    const Result outcome = running.finish();
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << "the window's keys must not end the show\n" << outcome.err;
    const std::string prompt = "Press the anykey to start the demo (ESC will quit)...\n";
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - std::min(outcome.out.size(), prompt.size())), prompt)
        << "nothing is printed after the prompt";
    EXPECT_NEAR(played, show_seconds, 1.0) << "the show's length changed";

    EXPECT_EQ(windowed, "960x800") << "the largest whole blocks that fit the desktop";
    if (managed) {
        EXPECT_EQ(fullscreen, std::to_string(screen_width) + "x" + std::to_string(screen_height));
        EXPECT_EQ(back, windowed);
        // 1280x1024 takes 4x5 blocks: 1280x1000 between black bars of 12 lines.
        ASSERT_EQ(screen.size(), static_cast<std::size_t>(screen_width) * screen_height * 3) << "no screen grab";
        EXPECT_EQ(sharp_blocks_between_bars(screen, 4, 5, 12), "");
    } else {
        std::printf("no window manager (openbox): fullscreen not checked\n");
    }

    bool bright = false;
    const std::string hash = screenshot_frame_hash(dir_ + "/zandrik-0001.png", bright);
    ASSERT_NE(hash, "") << "no 1600x1200 screenshot in 5x6 blocks beside the executable";
    EXPECT_TRUE(frames.count(hash) == 1) << "the screenshot is not a frame of the show";
    EXPECT_TRUE(bright) << "the screenshot is not the flashing picture on screen";
    EXPECT_FALSE(fs::exists(dir_ + "/zandrik-0002.png"));
    EXPECT_NE(outcome.err.find("zandrik: screenshot saved as " + dir_ + "/zandrik-0001.png\n"), std::string::npos)
        << outcome.err;
}

// A directory that takes no file: a line on standard error, the show goes on.
TEST_F(LiveWindow, ScreenshotIntoAReadOnlyDirectoryIsReportedAndTheShowGoesOn) {
    if (!program_test::program_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    XDisplay x(screen_width, screen_height);
    if (!x.running()) GTEST_SKIP() << "Xvfb is not installed";
    Command launch = demo(x);
    if (getuid() == 0) {
        // Root writes anywhere: the demo runs as an ordinary user instead.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
        launch.user = nobody->pw_uid;
    }
    chmod(dir_.c_str(), 0555);
    Running running(launch, key_at_the_prompt);
    const std::string window = x.window(window_title);
    ASSERT_NE(window, "") << "the window did not show";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(x.press(window, "F12"));
    const Result outcome = running.finish();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("zandrik: screenshot not saved: " + dir_ + "/zandrik-0001.png: Permission denied"),
              std::string::npos)
        << outcome.err;
}

}  // namespace
