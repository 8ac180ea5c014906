// The vga look in the live window under a private X server (Xvfb), for SDL's
// renderer and the X server's, on a 1920x1080 and a 3840x2160 screen. The
// window's pixels, read back with XGetImage, are the look drawn at the
// window's size (vga_look.h) wherever the picture is, bars included, at each
// size the window is given (the look made anew on a resize); at 2160 lines a
// luminance profile down the picture has the two beam lines of every source
// row with dark gaps between them, at 1080 lines nearly none (the look fades
// to sharp there); and the picture's mean light is within 5 % of the same
// frame shown sharp.
//
// For looking at it: VGA_WINDOW_KEEP=<directory> keeps each window as a PPM there.
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/ptc.h"
#include "platform/video/vga_look.h"
#include "platform/video/video_hooks.h"
#include "tests/live/live_window.h"
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono_literals;

// Smooth ramps both ways with a fine checker in blue, and a band of mid grey
// across the middle: dark and bright beams, edges along the lines.
constexpr uint16_t grey_level = 12 << 11 | 24 << 5 | 12;  // about 40 % of each channel's level

std::vector<uint16_t> test_frame() {
    std::vector<uint16_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned r = x * 31 / 319, g = y * 63 / 199, b = (x / 4 + y / 4) % 2 * 24;
            const bool grey = y >= 90 && y < 110;
            frame[static_cast<std::size_t>(y) * 320 + x] = grey ? grey_level : static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    return frame;
}

using Grab = live_test::WindowGrab;
using live_test::keep_ppm;
using live_test::light_of;
using live_test::mean_light;

// A black frame and then this one, so the frame is drawn anew at the
// window's present size.
void show(live_test::LiveWindow& window, const std::vector<uint16_t>& frame) {
    window.present(std::vector<uint16_t>(frame.size(), 0));
    window.present(frame);
}

// Down the picture through the band of grey (source rows 90 to 109), each
// output row's mean light over the middle half of the picture's width; then
// per source row the depth of its gaps: 1 - darkest row / brightest row.
// The least deep of the band's rows, away from its edges.
double shallowest_gap(const Grab& grab, const video::Viewport& picture) {
    std::vector<double> profile(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        double sum = 0;
        for (int x = picture.x + picture.width / 4; x < picture.x + picture.width * 3 / 4; ++x)
            sum += light_of(grab.rgb[(static_cast<std::size_t>(picture.y + y) * grab.width + x) * 3 + 1]);
        profile[static_cast<std::size_t>(y)] = sum;
    }
    double shallowest = 1;
    for (int row = 92; row < 108; ++row) {
        const int top = row * picture.height / 200, bottom = (row + 1) * picture.height / 200;
        double darkest = profile[static_cast<std::size_t>(top)], brightest = darkest;
        for (int y = top; y < bottom; ++y) {
            darkest = std::min(darkest, profile[static_cast<std::size_t>(y)]);
            brightest = std::max(brightest, profile[static_cast<std::size_t>(y)]);
        }
        shallowest = std::min(shallowest, brightest > 0 ? 1 - darkest / brightest : 0);
    }
    return shallowest;
}

struct Size {
    int width, height;
};

struct VgaCase {
    video::Renderer renderer;
    Size screen;
    std::vector<Size> windows;  // given in turn to the one window
};

std::string case_name(const VgaCase& c) {
    return std::string(c.renderer == video::Renderer::sdl ? "sdl" : "x11") + "_" + std::to_string(c.screen.width) +
           "x" + std::to_string(c.screen.height);
}

void PrintTo(const VgaCase& c, std::ostream* out) { *out << case_name(c); }

class VgaWindow : public testing::TestWithParam<VgaCase> {};

TEST_P(VgaWindow, ShowsTheLookAtTheWindowsSizeWithItsLinesAndSharpsLight) {
    const VgaCase& c = GetParam();
    program_test::XDisplay screen(c.screen.width, c.screen.height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    const std::vector<uint16_t> frame = test_frame();
    std::vector<Grab> sharp;
    {
        live_test::LiveWindow window(screen, c.renderer, video::Scaling::sharp_4_3, false);
        ASSERT_TRUE(window.open());
        for (const Size& size : c.windows) {
            ASSERT_TRUE(window.resize(size.width, size.height));
            show(window, frame);
            sharp.push_back(window.grab());
            keep_ppm(sharp.back(), "VGA_WINDOW_KEEP", case_name(c) + "_sharp_" + std::to_string(size.height));
        }
    }
    live_test::LiveWindow window(screen, c.renderer, video::Scaling::vga, false);
    ASSERT_TRUE(window.open());
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
        const Size size = c.windows[i];
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(window.resize(size.width, size.height));
        show(window, frame);
        const Grab shown = window.grab();
        ASSERT_EQ(shown.width, size.width);
        ASSERT_EQ(shown.height, size.height);
        keep_ppm(shown, "VGA_WINDOW_KEEP", case_name(c) + "_" + std::to_string(size.height));

        video::VgaLook look(size.width, size.height);
        std::vector<uint8_t> expected(static_cast<std::size_t>(size.width) * size.height * 3);
        look.draw(frame.data(), expected.data());
        std::size_t wrong = 0, first = 0;
        for (std::size_t p = 0; p < expected.size(); ++p)
            if (shown.rgb[p] != expected[p] && wrong++ == 0) first = p / 3;
        EXPECT_EQ(wrong, 0u) << "channels unlike the look's, the first at " << first % size.width << ","
                             << first / size.width;

        const video::Viewport& picture = look.picture();
        const double gap = shallowest_gap(shown, picture);
        if (size.height >= video::vga_full_lines)
            EXPECT_GT(gap, 0.5) << "no dark gaps between the beam lines";
        else
            EXPECT_LT(gap, 0.15) << "deeper gaps than the faded look has";
        const double vga_light = mean_light(shown, picture), sharp_light = mean_light(sharp[i], picture);
        EXPECT_NEAR(vga_light / sharp_light, 1.0, 0.05) << "mean light " << vga_light << ", sharp's " << sharp_light;
        std::printf("%s %dx%d: strength %.2f, shallowest gap %.2f, mean light %.4f against sharp's %.4f\n",
                    case_name(c).c_str(), size.width, size.height, look.strength(), gap, vga_light, sharp_light);
    }
}

std::vector<VgaCase> vga_cases() {
    std::vector<VgaCase> cases;
    for (const video::Renderer renderer : {video::Renderer::sdl, video::Renderer::x11}) {
        cases.push_back({renderer, {1920, 1080}, {{1440, 1080}}});
        cases.push_back({renderer, {3840, 2160}, {{2880, 2160}, {1440, 1080}, {3840, 2160}}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, VgaWindow, testing::ValuesIn(vga_cases()),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
