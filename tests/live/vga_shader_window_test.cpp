// The vga look drawn by SDL's renderer's GL shader (gl_vga_live.h), forced
// with ZANDRIK_VGA_SHADER's `gl` on Xvfb's software GL, on SDL's `opengl`
// renderer (GLSL 3.30) and its `opengles2` one (GLSL ES 3.00), against the
// CPU look (vga_look.h) of the same frame at the same size: at 2160 lines
// (the full look), 1080 (faded) and 960 (the sharp picture), the window's
// pixels differ from the CPU's by under 2 of 255 on average, the shader drew
// them (not the CPU's fallback), and the picture's mean light is within 5 %
// of the frame shown sharp. A shader that does not compile, the automatic
// choice on a software GL and the CPU chosen leave the CPU to draw the look:
// the window is then the CPU's look exactly.
//
// For looking at it: VGA_WINDOW_KEEP=<directory> keeps each window as a PPM there.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/gl_vga_live.h"
#include "platform/video/vga_look.h"
#include "tests/live/live_window.h"
#include "tests/support/x_display.h"

namespace {

using Grab = live_test::WindowGrab;
using live_test::keep_ppm;
using live_test::mean_light;

// Ramps both ways, a fine blue checker, a mid-grey band, and bright points
// on a black strip at the bottom: dark and bright beams, edges along the
// lines, and light that glows.
std::vector<uint16_t> test_frame() {
    std::vector<uint16_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned r = x * 31 / 319, g = y * 63 / 199, b = (x / 3 + y / 3) % 2 * 27;
            uint16_t p = static_cast<uint16_t>(r << 11 | g << 5 | b);
            if (y >= 90 && y < 110) p = 12 << 11 | 24 << 5 | 12;
            if (y >= 170) p = (x % 16 == 3 && y % 8 == 4) ? 0xFFFF : 0;
            frame[static_cast<std::size_t>(y) * 320 + x] = p;
        }
    return frame;
}

// A black frame and then this one, so the frame is drawn anew at the window's size.
void show(live_test::LiveWindow& window, const std::vector<uint16_t>& frame) {
    window.present(std::vector<uint16_t>(frame.size(), 0));
    window.present(frame);
}

// The CPU look of `frame` at the grab's size.
std::vector<uint8_t> cpu_look(const std::vector<uint16_t>& frame, int width, int height, video::Viewport* picture) {
    video::VgaLook look(width, height);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    look.draw(frame.data(), rgb.data());
    *picture = look.picture();
    return rgb;
}

struct Difference {
    double mean = 0;  // of every channel of the window, bars included
    int largest = 0;
    std::size_t off_by_more_than_one = 0;
};

Difference difference(const Grab& grab, const std::vector<uint8_t>& expected) {
    Difference d;
    double sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int off = std::abs(grab.rgb[i] - expected[i]);
        sum += off;
        d.largest = std::max(d.largest, off);
        d.off_by_more_than_one += off > 1;
    }
    d.mean = sum / static_cast<double>(expected.size());
    return d;
}

// The settings the window opened with, the shader's choice changed; the
// presenter reads it at each draw.
void choose_shader(video::VgaShader shader) {
    video::DisplaySettings settings = video::display_settings();
    settings.vga_shader = shader;
    video::set_display_settings(settings);
}

struct Size {
    int width, height;
};

// SDL's renderer of the open window: its name, "" when there is none.
std::string renderer_name() {
    for (Uint32 id = 1; id < 10000; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            SDL_RendererInfo info;
            SDL_Renderer* renderer = SDL_GetRenderer(window);
            return renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "";
        }
    return "";
}

// SDL's render driver asked for while it lives.
class RenderDriver {
public:
    explicit RenderDriver(const char* name) { SDL_SetHint(SDL_HINT_RENDER_DRIVER, name); }
    ~RenderDriver() { SDL_ResetHint(SDL_HINT_RENDER_DRIVER); }
    RenderDriver(const RenderDriver&) = delete;
    RenderDriver& operator=(const RenderDriver&) = delete;
};

class VgaShaderWindow : public testing::TestWithParam<const char*> {};

TEST_P(VgaShaderWindow, DrawsTheCpuLookAtEachSizeWithSharpsLight) {
    program_test::XDisplay screen(3840, 2160);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    const RenderDriver driver(GetParam());
    const std::vector<uint16_t> frame = test_frame();
    const Size sizes[] = {{2880, 2160}, {1440, 1080}, {1280, 960}, {3840, 2160}};
    std::vector<Grab> sharp;
    {
        live_test::LiveWindow window(screen, video::Renderer::sdl, video::Scaling::sharp_4_3, false);
        ASSERT_TRUE(window.open());
        for (const Size& size : sizes) {
            ASSERT_TRUE(window.resize(size.width, size.height));
            show(window, frame);
            sharp.push_back(window.grab());
        }
    }
    live_test::LiveWindow window(screen, video::Renderer::sdl, video::Scaling::vga, false);
    ASSERT_TRUE(window.open());
    ASSERT_EQ(renderer_name(), GetParam());
    choose_shader(video::VgaShader::gl);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const Size size = sizes[i];
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(window.resize(size.width, size.height));
        const uint64_t drawn_before = video::gl_vga_pictures_drawn();
        show(window, frame);
        const Grab shown = window.grab();
        ASSERT_EQ(shown.width, size.width);
        ASSERT_EQ(shown.height, size.height);
        keep_ppm(shown, "VGA_WINDOW_KEEP", "shader_" + std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_GE(video::gl_vga_pictures_drawn(), drawn_before + 2) << "the shader did not draw the window";

        video::Viewport picture{};
        const std::vector<uint8_t> expected = cpu_look(frame, size.width, size.height, &picture);
        const Difference d = difference(shown, expected);
        EXPECT_LT(d.mean, 2.0) << "largest " << d.largest;
        // Float arithmetic in another order may round a level the other
        // way; a table or a step out of place moves far more.
        EXPECT_LT(static_cast<double>(d.off_by_more_than_one) / static_cast<double>(expected.size()), 1e-3)
            << "largest " << d.largest;
        const double light = mean_light(shown, picture), sharp_light = mean_light(sharp[i], picture);
        EXPECT_NEAR(light / sharp_light, 1.0, 0.05) << "mean light " << light << ", sharp's " << sharp_light;
        std::printf("%dx%d: mean difference %.6f, largest %d, %zu off by more than one; light %.4f, sharp's %.4f\n",
                    size.width, size.height, d.mean, d.largest, d.off_by_more_than_one, light, sharp_light);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, VgaShaderWindow, testing::Values("opengl", "opengles2"),
                         [](const auto& info) { return std::string(info.param); });

// Where the shader is not to draw, or cannot: the CPU's look exactly, and
// nothing drawn by the shader.
TEST(VgaShaderFallback, WithoutTheShaderTheCpuDrawsTheLook) {
    program_test::XDisplay screen(1920, 1080);
    if (!screen.running()) GTEST_SKIP() << "Xvfb is not installed";
    const std::vector<uint16_t> frame = test_frame();
    const struct {
        const char* name;
        video::VgaShader shader;
        bool broken;  // the shader's source does not compile
    } cases[] = {
        {"forced, but it does not compile", video::VgaShader::gl, true},
        {"automatic on a software GL", video::VgaShader::automatic, false},
        {"the CPU chosen", video::VgaShader::cpu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video::break_gl_vga_shader(c.broken);
        live_test::LiveWindow window(screen, video::Renderer::sdl, video::Scaling::vga, false);
        ASSERT_TRUE(window.open());
        choose_shader(c.shader);
        ASSERT_TRUE(window.resize(1920, 1080));
        const uint64_t drawn_before = video::gl_vga_pictures_drawn();
        show(window, frame);
        const Grab shown = window.grab();
        EXPECT_EQ(video::gl_vga_pictures_drawn(), drawn_before);
        video::Viewport picture{};
        const Difference d = difference(shown, cpu_look(frame, 1920, 1080, &picture));
        EXPECT_EQ(d.largest, 0) << "the window is not the CPU's look";
    }
    video::break_gl_vga_shader(false);
}

}  // namespace
