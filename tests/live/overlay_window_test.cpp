// The on-screen display over the live window under a private X server
// (Xvfb), for SDL's renderer and the X server's. The window's pixels, read
// back with XGetImage, show the text box in the picture's top-left corner
// while the overlay shows, each pixel there the text or the picture under
// the translucent box, and the picture alone once it has timed out, whether
// a paused show refreshes the window or presents its unchanged frame. The
// frame sink, the surface and a screenshot never hold the overlay; with the
// setting off it never shows.
//
// For looking at it: OVERLAY_WINDOW_KEEP=<directory> keeps each window,
// grabbed while the overlay shows, as a PNG there; OVERLAY_WINDOW_FRAME=<file>
// shows a frame of the show under it (one of zandrik-capture --frames DIR
// --raw) instead of the test pattern.
#include <gtest/gtest.h>
#include <SDL.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/frame_image.h"
#include "platform/video/overlay.h"
#include "platform/video/overlay_image.h"
#include "platform/video/ptc.h"
#include "tests/live/live_window.h"
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int screen_width = 1920, screen_height = 1080;
const std::vector<std::string> viewer_lines = {"1:23.4 / 4:57.6", "opening", "position 12", "paused", "volume 70 %"};

// A frame that differs from pixel to pixel both ways, so that a picture
// drawn shifted under the box does not match the one drawn without it.
std::vector<uint16_t> pattern_frame() {
    std::vector<uint16_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned r = x * 31 / 319, g = y * 63 / 199, b = (x / 4 + y / 4) % 2 * 24;
            frame[static_cast<std::size_t>(y) * 320 + x] = static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    return frame;
}

// The pattern, or the frame OVERLAY_WINDOW_FRAME names.
std::vector<uint16_t> frame_to_look_at() {
    const char* path = std::getenv("OVERLAY_WINDOW_FRAME");
    if (path == nullptr) return pattern_frame();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(320 * 200 * 2);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        ADD_FAILURE() << path << ": not a 320x200 RGB565 frame";
        return pattern_frame();
    }
    std::vector<uint16_t> frame(320 * 200);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return frame;
}

struct Rgb {
    int r, g, b;
};

using Grab = live_test::WindowGrab;

Rgb pixel(const Grab& grab, int x, int y) {
    const uint8_t* p = grab.at(x, y);
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Where the overlay's box goes in a window of this size, and its image.
struct Expected {
    video::Viewport picture, box;
    video::OverlayImage image;
};

Expected expected_overlay(int width, int height, const std::vector<std::string>& lines,
                          video::Scaling scaling = video::Scaling::sharp_4_3) {
    Expected expected;
    expected.picture = video::place_picture(width, height, scaling).picture;
    expected.image = video::draw_overlay_image(video::overlay_lines(lines), video::overlay_scale(expected.picture.height));
    expected.box = video::place_overlay(expected.picture, expected.image);
    return expected;
}

// Where `shown` departs from the picture alone (`plain`) with the overlay
// over it: each pixel in the box the text's colour, or the picture under
// the box's colour at its alpha; every other pixel the picture's. "" when
// it matches.
std::string overlay_mismatch(const Grab& shown, const Grab& plain, const Expected& expected) {
    if (shown.width != plain.width || shown.height != plain.height || shown.rgb.empty()) return "no grab";
    const auto channel = [](uint32_t colour, int shift) { return static_cast<int>(colour >> shift & 0xFF); };
    const uint32_t box = video::overlay_box_colour, text = video::overlay_text_colour;
    const int alpha = channel(box, 24);
    const auto under_box = [&](Rgb picture) {
        const auto blend = [&](int dst, int src) { return (src * alpha + dst * (255 - alpha) + 127) / 255; };
        return Rgb{blend(picture.r, channel(box, 16)), blend(picture.g, channel(box, 8)), blend(picture.b, channel(box, 0))};
    };
    const video::Viewport& b = expected.box;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const bool in_box = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
            Rgb want = pixel(plain, x, y);
            int tolerance = 0;
            if (in_box) {
                const uint32_t image = expected.image.pixels[static_cast<std::size_t>(y - b.y) * expected.image.width + x - b.x];
                want = image == text ? Rgb{channel(text, 16), channel(text, 8), channel(text, 0)} : under_box(want);
                tolerance = 3;  // the renderers round blends their own ways
            }
            if (near(pixel(shown, x, y), want, tolerance)) continue;
            if (wrong++ == 0) {
                const Rgb got = pixel(shown, x, y);
                first = std::string(in_box ? "in" : "outside") + " the box at " + std::to_string(x) + "," +
                        std::to_string(y) + ": " + std::to_string(got.r) + " " + std::to_string(got.g) + " " +
                        std::to_string(got.b) + " for " + std::to_string(want.r) + " " + std::to_string(want.g) +
                        " " + std::to_string(want.b);
            }
        }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels wrong, first " + first;
}

void keep_png(const Grab& grab, const std::string& name) {
    const char* keep = std::getenv("OVERLAY_WINDOW_KEEP");
    if (keep == nullptr) return;
    const std::vector<uint8_t>& rgb = grab.rgb;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(grab.width);
    image.height = static_cast<png_uint_32>(grab.height);
    image.format = PNG_FORMAT_RGB;
    const std::string path = std::string(keep) + "/" + name + ".png";
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        std::printf("kept %s\n", path.c_str());
}

// What moves the window on while the show stands still: the show's loop
// refreshing the overlay, or its updates presenting the same frame again.
enum class Drive { refresh, present_unchanged };

struct OverlayCase {
    video::Renderer renderer;
    int width, height;
    Drive drive;
    video::Scaling scaling;
    video::VgaShader shader = video::VgaShader::automatic;  // who draws the vga look
};

std::string case_name(const OverlayCase& c) {
    return std::string(c.renderer == video::Renderer::sdl ? "sdl" : "x11") + "_" + std::to_string(c.width) + "x" +
           std::to_string(c.height) + (c.drive == Drive::refresh ? "_refreshed" : "_presented") +
           (c.scaling == video::Scaling::whole_blocks ? "_blocks" : c.scaling == video::Scaling::vga ? "_vga" : "") +
           (c.shader == video::VgaShader::gl ? "_shader" : "");
}

void PrintTo(const OverlayCase& c, std::ostream* out) { *out << case_name(c); }

class OverlayWindow : public testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayWindow, ShowsOverThePicturesCornerAndGoesWhenItsTimeIsUp) {
    const OverlayCase c = GetParam();
    program_test::XDisplay screen(screen_width, screen_height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    live_test::LiveWindow window(screen, c.renderer, c.scaling, true);
    ASSERT_TRUE(window.open());
    video::DisplaySettings settings = video::display_settings();
    settings.vga_shader = c.shader;
    video::set_display_settings(settings);
    ASSERT_TRUE(window.resize(c.width, c.height));
    const std::vector<uint16_t> frame = frame_to_look_at();
    window.present(std::vector<uint16_t>(frame.size(), 0));  // a changed frame: drawn at the new size
    window.present(frame);
    const Grab plain = window.grab();
    ASSERT_EQ(plain.width, c.width);
    const Expected expected = expected_overlay(c.width, c.height, viewer_lines, c.scaling);
    ASSERT_GT(expected.box.width, 0);
    EXPECT_TRUE(video::overlay_enabled());

    const auto drive = [&] {
        if (c.drive == Drive::refresh)
            video::refresh_overlay();
        else
            window.present(frame);
    };
    // Shown for 300 ms: seen within its first 250, or tried again (a machine
    // that stalls for that long would see it gone before its first look).
    constexpr auto shown_for = 300ms;
    std::string mismatch = "never seen";
    Clock::time_point shown_at;
    for (int attempt = 0; attempt < 3 && !mismatch.empty(); ++attempt) {
        video::show_overlay(viewer_lines, shown_for);
        shown_at = Clock::now();
        while (!mismatch.empty() && Clock::now() < shown_at + 250ms) {
            drive();
            const Grab shown = window.grab();
            if (Clock::now() >= shown_at + shown_for) break;  // the grab may hold either
            mismatch = overlay_mismatch(shown, plain, expected);
            if (mismatch.empty()) keep_png(shown, case_name(c));
        }
    }
    EXPECT_EQ(mismatch, "") << "the overlay over the picture";

    // Gone after its time, without a new frame.
    std::this_thread::sleep_until(shown_at + shown_for);
    const Expected no_overlay{expected.picture, {0, 0, 0, 0}, {}};
    mismatch = "never looked";
    for (int attempt = 0; attempt < 200 && !mismatch.empty(); ++attempt) {
        drive();
        mismatch = overlay_mismatch(window.grab(), plain, no_overlay);
        if (!mismatch.empty()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(mismatch, "") << "the overlay stayed on the window after its time";
}

std::vector<OverlayCase> overlay_cases() {
    std::vector<OverlayCase> cases;
    for (const video::Renderer renderer : {video::Renderer::sdl, video::Renderer::x11})
        for (const auto& [width, height] : {std::pair{960, 720}, {1920, 1080}})
            for (const Drive drive : {Drive::refresh, Drive::present_unchanged})
                cases.push_back({renderer, width, height, drive, video::Scaling::sharp_4_3});
    // Whole blocks: a picture that leaves bars above and below at 960x720.
    // The vga look, drawn on the CPU at the window's size: bars at the sides at 1920x1080.
    for (const video::Renderer renderer : {video::Renderer::sdl, video::Renderer::x11}) {
        cases.push_back({renderer, 960, 720, Drive::refresh, video::Scaling::whole_blocks});
        cases.push_back({renderer, 1920, 1080, Drive::present_unchanged, video::Scaling::vga});
    }
    // The vga look by SDL's GL shader, the overlay drawn by SDL's renderer
    // after it: SDL's GL state as it left it, with the frame redrawn and not.
    for (const Drive drive : {Drive::refresh, Drive::present_unchanged})
        cases.push_back({video::Renderer::sdl, 1920, 1080, drive, video::Scaling::vga, video::VgaShader::gl});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Windows, OverlayWindow, testing::ValuesIn(overlay_cases()),
                         [](const auto& info) { return case_name(info.param); });

// The screenshot as the 320x200 frame it shows (its 5x6 blocks' top-left
// pixels narrowed back to RGB565); empty when it cannot be read.
std::vector<uint16_t> screenshot_frame(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool read = image.width == 1600 && image.height == 1200 &&
                      png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    if (!read) return {};
    std::vector<uint16_t> frame;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 6 * 1600 + x * 5) * 3;
            frame.push_back(static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3));
        }
    return frame;
}

class OverlayOnEachRenderer : public testing::TestWithParam<video::Renderer> {};

// A window made larger while the show stands still (no update, no refresh)
// is drawn anew from its events, the overlay with it, at the new size's scale.
TEST_P(OverlayOnEachRenderer, AResizedWindowShowsItAtItsNewSize) {
    program_test::XDisplay screen(screen_width, screen_height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    live_test::LiveWindow window(screen, GetParam(), video::Scaling::sharp_4_3, true);
    ASSERT_TRUE(window.open());
    const std::vector<uint16_t> frame = pattern_frame();
    ASSERT_TRUE(window.resize(1920, 1080));
    window.present(std::vector<uint16_t>(frame.size(), 0));
    window.present(frame);
    const Grab plain = window.grab();
    ASSERT_TRUE(window.resize(960, 720));
    window.present(std::vector<uint16_t>(frame.size(), 0));
    window.present(frame);
    video::show_overlay(viewer_lines, 30s);
    video::refresh_overlay();
    ASSERT_TRUE(window.resize(1920, 1080));
    const Expected expected = expected_overlay(1920, 1080, viewer_lines);
    std::string mismatch = "never looked";
    for (int attempt = 0; attempt < 100 && !mismatch.empty(); ++attempt) {
        video::pump_events();
        live_test::LiveWindow::wait_until_idle();
        mismatch = overlay_mismatch(window.grab(), plain, expected);
        if (!mismatch.empty()) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(mismatch, "");
}

// The show's updates go on under the overlay; what they hand on stays the
// frame the show drew.
TEST_P(OverlayOnEachRenderer, NeitherTheSurfaceNorTheFrameSinkNorAScreenshotHoldIt) {
    program_test::XDisplay screen(screen_width, screen_height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    live_test::LiveWindow window(screen, GetParam(), video::Scaling::sharp_4_3, true);
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.resize(960, 720));
    const std::vector<uint16_t> frame = pattern_frame();
    Surface surface(&window.display(), 320, 200, 0, -1, -1, -1);
    auto* pixels = static_cast<uint16_t*>(surface.lock(0));
    ASSERT_NE(pixels, nullptr);
    std::vector<std::vector<uint16_t>> sunk;
    video::set_frame_sink([&](const uint16_t* p) { sunk.emplace_back(p, p + frame.size()); });
    video::show_overlay(viewer_lines, 10s);
    for (int update = 0; update < 3; ++update) {
        std::copy(frame.begin(), frame.end(), pixels);
        pixels[update] ^= 0xFFFF;  // each update a new frame, drawn with the overlay
        const std::vector<uint16_t> drawn(pixels, pixels + frame.size());
        live_test::LiveWindow::wait_until_idle();
        video::pump_events();
        EXPECT_EQ(surface.update(), 1);
        EXPECT_EQ(std::vector<uint16_t>(pixels, pixels + frame.size()), drawn) << "the surface changed";
        ASSERT_FALSE(sunk.empty());
        EXPECT_EQ(sunk.back(), drawn) << "the frame sink got another frame";
    }
    video::set_frame_sink(nullptr);
    // The overlay was really there.
    live_test::LiveWindow::wait_until_idle();
    const Grab shown = window.grab();
    ASSERT_EQ(shown.width, 960);
    const Expected expected = expected_overlay(960, 720, viewer_lines);
    constexpr uint32_t text = video::overlay_text_colour;
    const Rgb text_colour{static_cast<int>(text >> 16 & 0xFF), static_cast<int>(text >> 8 & 0xFF),
                          static_cast<int>(text & 0xFF)};
    int text_pixels = 0;
    for (int y = expected.box.y; y < expected.box.y + expected.box.height; ++y)
        for (int x = expected.box.x; x < expected.box.x + expected.box.width; ++x)
            text_pixels += near(pixel(shown, x, y), text_colour, 3);
    EXPECT_GT(text_pixels, 1000) << "no overlay on the window";

    // F12 saves the frame on screen beside the executable; its path is told on standard error.
    SDL_Event f12{};
    f12.type = SDL_KEYDOWN;
    f12.key.state = SDL_PRESSED;
    f12.key.keysym.scancode = SDL_SCANCODE_F12;
    f12.key.keysym.sym = SDLK_F12;
    testing::internal::CaptureStderr();
    ASSERT_EQ(SDL_PushEvent(&f12), 1);
    video::pump_events();
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string saved_as = "zandrik: screenshot saved as ";
    const std::size_t at = told.find(saved_as);
    ASSERT_NE(at, std::string::npos) << told;
    const std::string path = told.substr(at + saved_as.size(), told.find('\n', at) - at - saved_as.size());
    const std::vector<uint16_t> saved = screenshot_frame(path);
    std::filesystem::remove(path);
    EXPECT_EQ(saved, std::vector<uint16_t>(pixels, pixels + frame.size())) << "the screenshot is not the frame";
}

INSTANTIATE_TEST_SUITE_P(Renderers, OverlayOnEachRenderer, testing::Values(video::Renderer::sdl, video::Renderer::x11),
                         [](const auto& info) { return info.param == video::Renderer::sdl ? "sdl" : "x11"; });

// ZANDRIK_OSD=0: no overlay for the show to call up, whatever it asks.
TEST(OverlaySettingOff, TheWindowShowsThePictureAlone) {
    program_test::XDisplay screen(screen_width, screen_height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    live_test::LiveWindow window(screen, video::Renderer::x11, video::Scaling::sharp_4_3, false);
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.resize(960, 720));
    const std::vector<uint16_t> frame = pattern_frame();
    window.present(std::vector<uint16_t>(frame.size(), 0));
    window.present(frame);
    const Grab plain = window.grab();
    EXPECT_FALSE(video::overlay_enabled());
    video::show_overlay(viewer_lines, 2s);
    const video::Viewport picture = video::place_picture(960, 720, video::Scaling::sharp_4_3).picture;
    for (int look = 0; look < 10; ++look) {
        video::refresh_overlay();
        window.present(frame);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(overlay_mismatch(window.grab(), plain, {picture, {0, 0, 0, 0}, {}}), "");
}

}  // namespace
