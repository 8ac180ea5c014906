// How the live window presents: the frame's pixels packed for an X visual
// exactly as the screenshots widen them, which GL counts as software, and
// the presentation settings read from the environment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/frame_image.h"
#include "platform/video/packed_pixels.h"
#include "platform/video/renderer_choice.h"

namespace {

// A mask is accepted when it is eight adjacent bits that no other channel uses, and its shift is
// the position of its lowest bit: 0x00FF00 is 0xFF moved up by 8, so green gets 8. The shifts
// follow the masks, not a fixed channel order, and so the BGR row gives 0, 8, 16.
TEST(PackedPixels, ChannelShiftsComeFromEightBitMasksOnly) {
    const struct {
        uint32_t red, green, blue;
        bool accepted;
        video::ChannelShifts shifts;
    } cases[] = {
        {0xFF0000, 0x00FF00, 0x0000FF, true, {16, 8, 0}},      // the usual 24-bit TrueColor
        {0x0000FF, 0x00FF00, 0xFF0000, true, {0, 8, 16}},      // BGR
        {0xFF000000, 0xFF0000, 0xFF00, true, {24, 16, 8}},     // channels in the top three bytes
        {0xF800, 0x07E0, 0x001F, false, {}},                   // a 16-bit visual
        {0x3FF00000, 0x000FFC00, 0x000003FF, false, {}},       // 10 bits a channel
        {0xFF0000, 0xFF0000, 0x0000FF, false, {}},             // overlapping
        {0xFF0000, 0x00F0F0, 0x0000FF, false, {}},             // not contiguous
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.red << " " << c.green << " " << c.blue);
        // Every channel starts at -1, which is no valid shift, so an accepted row whose shift was
        // never written fails the comparisons below.
        video::ChannelShifts shifts{-1, -1, -1};
        ASSERT_EQ(video::channel_shifts_from_masks(c.red, c.green, c.blue, shifts), c.accepted);
        // After a refusal only the return value is checked; what the shifts then hold is left
        // open, so callers should not count on it.
        if (!c.accepted) continue;
        EXPECT_EQ(shifts.red, c.shifts.red);
        EXPECT_EQ(shifts.green, c.shifts.green);
        EXPECT_EQ(shifts.blue, c.shifts.blue);
    }
}

// Every RGB565 value, in two layouts: each channel exactly the screenshot's
// widening, nothing outside the three channels.
TEST(PackedPixels, EveryPixelIsTheExactWidening) {
    // One entry for each 16-bit value. The counter is an unsigned int because a uint16_t would
    // wrap to 0 before reaching 65536 and the loop would never end. As every[p] equals p, an index
    // into the packed output is also the source pixel's value.
    std::vector<uint16_t> every(65536);
    for (unsigned p = 0; p < every.size(); ++p) every[p] = static_cast<uint16_t>(p);
    for (const video::ChannelShifts shifts : {video::ChannelShifts{16, 8, 0}, video::ChannelShifts{0, 8, 16}}) {
        SCOPED_TRACE(testing::Message() << "red at " << shifts.red);
        std::vector<uint32_t> packed(every.size());
        video::pack_pixels(video::pixel_packing(shifts), every.data(), packed.data(), every.size());
        for (unsigned p = 0; p < every.size(); ++p) {
            const video::Rgb rgb = video::widen_rgb565(static_cast<uint16_t>(p));
            // The expected word is built from widen_rgb565, so packer and screenshots cannot drift
            // apart unnoticed. Comparing whole words also catches stray bits in the top byte,
            // which both layouts leave at zero.
            const uint32_t expected = static_cast<uint32_t>(rgb.r) << shifts.red |
                                      static_cast<uint32_t>(rgb.g) << shifts.green |
                                      static_cast<uint32_t>(rgb.b) << shifts.blue;
            // An assertion rather than an expectation: the first wrong pixel ends the test instead
            // of printing up to 65536 failures.
            ASSERT_EQ(packed[p], expected) << std::hex << p;
        }
        EXPECT_EQ(packed[0xFFFF], 0xFFFFFFu);  // white is full white
        EXPECT_EQ(packed[0], 0u);
    }
    // With an alpha channel in the top byte, every pixel is opaque and its colour unchanged.
    uint32_t packed[3];
    // Black, full red and a middle grey. 0x8410 splits into red 16 of 31, green 32 of 63 and blue
    // 16 of 31, which widen to 0x84, 0x82 and 0x84; with the opaque byte on top that is
    // 0xFF848284.
    const uint16_t some[3] = {0x0000, 0xF800, 0x8410};
    video::pack_pixels(video::pixel_packing({16, 8, 0}, 0xFF000000u), some, packed, 3);
    EXPECT_EQ(packed[0], 0xFF000000u);
    EXPECT_EQ(packed[1], 0xFFFF0000u);
    EXPECT_EQ(packed[2], 0xFF848284u);
}

// No single word settles it: the Radeon name mentions LLVM just as llvmpipe's and SWR's do, and
// the Intel name begins with Mesa like the swrast one. A match on either word alone would take
// real graphics hardware for software. An empty name counts as hardware.
TEST(RendererChoice, SoftwareRasterisersAreKnownByName) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"Mali-G52 (Panfrost)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(video::names_software_gl(c.name), c.software) << c.name;
}

// The environment's presentation settings; unknown values keep what was there.
TEST(DisplaySettings, EnvironmentChoosesRendererPresentationAndScaling) {
    using video::VgaShader;
    // Null means the variable is unset. Values are matched with their case, so "VGA", "GL" and
    // "X11" are unknown words and leave the defaults, as "60", "wide", "opengl" and "shader" do.
    const struct {
        const char* present;
        const char* scaling;
        const char* renderer;
        const char* shader;
        video::PresentMode expected_present;
        video::Scaling expected_scaling;
        video::Renderer expected_renderer;
        VgaShader expected_shader;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, video::PresentMode::vsync, video::Scaling::sharp_4_3,
         video::Renderer::automatic, VgaShader::automatic},
        {"70", "blocks", "x11", "gl", video::PresentMode::every_tick, video::Scaling::whole_blocks,
         video::Renderer::x11, VgaShader::gl},
        {"vsync", "sharp", "sdl", "cpu", video::PresentMode::vsync, video::Scaling::sharp_4_3, video::Renderer::sdl,
         VgaShader::cpu},
        {nullptr, "vga", nullptr, "auto", video::PresentMode::vsync, video::Scaling::vga, video::Renderer::automatic,
         VgaShader::automatic},
        {nullptr, "VGA", nullptr, "GL", video::PresentMode::vsync, video::Scaling::sharp_4_3,
         video::Renderer::automatic, VgaShader::automatic},
        {"60", "wide", "opengl", "shader", video::PresentMode::vsync, video::Scaling::sharp_4_3,
         video::Renderer::automatic, VgaShader::automatic},
        {nullptr, nullptr, "X11", nullptr, video::PresentMode::vsync, video::Scaling::sharp_4_3,
         video::Renderer::automatic, VgaShader::automatic},
    };
    // A null value removes the variable instead of skipping it; otherwise a row would inherit what
    // the row before it, or the shell that started the test, had set.
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.present ? c.present : "-") << " " << (c.scaling ? c.scaling : "-") << " "
                                        << (c.renderer ? c.renderer : "-"));
        set("ZANDRIK_PRESENT", c.present);
        set("ZANDRIK_SCALING", c.scaling);
        set("ZANDRIK_RENDERER", c.renderer);
        set("ZANDRIK_VGA_SHADER", c.shader);
        // Each row starts from default settings, not from the row before, so the expected value
        // for an unset or unknown word is the default itself.
        const video::DisplaySettings settings = video::settings_from_environment(video::DisplaySettings{});
        EXPECT_EQ(settings.present, c.expected_present);
        EXPECT_EQ(settings.scaling, c.expected_scaling);
        EXPECT_EQ(settings.renderer, c.expected_renderer);
        EXPECT_EQ(settings.vga_shader, c.expected_shader);
    }
    // The environment belongs to the whole process, so the variables are removed for tests that
    // run later in it.
    for (const char* name : {"ZANDRIK_PRESENT", "ZANDRIK_SCALING", "ZANDRIK_RENDERER", "ZANDRIK_VGA_SHADER"})
        unsetenv(name);
}

}  // namespace
