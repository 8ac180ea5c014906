// The live window's presentation settings and their environment variables.
#include "platform/video/display_settings.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace video {
namespace {

DisplaySettings& current() {
    // The environment is read once, at the first call of either function below; variables changed
    // after that have no effect.
    static DisplaySettings settings = settings_from_environment(DisplaySettings{});
    return settings;
}

}  // namespace

const DisplaySettings& display_settings() { return current(); }

// Replaces the whole record, so a caller that wants to change one field starts from a copy of
// display_settings().
void set_display_settings(const DisplaySettings& settings) { current() = settings; }

// Words are compared exactly, case included: ZANDRIK_PRESENT=VSYNC matches nothing and keeps what
// `base` had.
DisplaySettings settings_from_environment(DisplaySettings base) {
    if (const char* present = std::getenv("ZANDRIK_PRESENT")) {
        if (std::strcmp(present, "vsync") == 0) base.present = PresentMode::vsync;
        if (std::strcmp(present, "70") == 0) base.present = PresentMode::every_tick;
    }
    if (const char* scaling = std::getenv("ZANDRIK_SCALING")) {
        if (std::strcmp(scaling, "sharp") == 0) base.scaling = Scaling::sharp_4_3;
        if (std::strcmp(scaling, "blocks") == 0) base.scaling = Scaling::whole_blocks;
        if (std::strcmp(scaling, "vga") == 0) base.scaling = Scaling::vga;
    }
    if (const char* renderer = std::getenv("ZANDRIK_RENDERER")) {
        // No word stands for Renderer::automatic, so a `base` that already names a renderer cannot
        // be set back to it from here.
        if (std::strcmp(renderer, "sdl") == 0) base.renderer = Renderer::sdl;
        if (std::strcmp(renderer, "x11") == 0) base.renderer = Renderer::x11;
    }
    if (const char* osd = std::getenv("ZANDRIK_OSD")) {
        // The off and on words do not overlap, so the order of the two loops does not matter;
        // "OFF" is in neither list and leaves the overlay as it was.
        for (const char* off : {"0", "off", "no"})
            if (std::strcmp(osd, off) == 0) base.overlay = false;
        for (const char* on : {"1", "on", "yes"})
            if (std::strcmp(osd, on) == 0) base.overlay = true;
    }
    if (const char* shader = std::getenv("ZANDRIK_VGA_SHADER")) {
        if (std::strcmp(shader, "auto") == 0) base.vga_shader = VgaShader::automatic;
        if (std::strcmp(shader, "gl") == 0) base.vga_shader = VgaShader::gl;
        if (std::strcmp(shader, "cpu") == 0) base.vga_shader = VgaShader::cpu;
    }
    return base;
}

}  // namespace video
