// How the live window presents the show, chosen in the set-up menu's display
// lines or by environment variables, before the display opens:
//   ZANDRIK_PRESENT=vsync (default) or 70
//   ZANDRIK_SCALING=sharp (default), blocks or vga
//   ZANDRIK_RENDERER=sdl or x11 (default: chosen when the window opens)
//   ZANDRIK_OSD=0, off or no for no on-screen display (default: 1, on, yes)
//   ZANDRIK_VGA_SHADER=auto (default), gl or cpu: who draws the vga look in SDL's renderer
// The offline display ignores them.
#pragma once

#include "platform/video/window_layout.h"

namespace video {

enum class PresentMode {
    vsync,       // one picture per display refresh, the newest tick: 1 or 2 ticks a refresh at 60 Hz
    every_tick,  // every tick presented as it comes, no vsync: for 70 Hz or variable-refresh displays
};

// What draws the scaled picture into the window.
enum class Renderer {
    automatic,  // SDL's renderer, or XRender on X11 when SDL's GL draws in software
    sdl,        // SDL's renderer whatever its GL
    x11,        // XRender with a shared-memory image, where the X server has both
};

// Who draws the vga look when SDL's renderer shows it.
enum class VgaShader {
    automatic,  // GL's fragment shader where the GL is hardware, the CPU elsewhere
    gl,         // the shader on any GL, a software one included, SDL's renderer kept for it (else the CPU)
    cpu,        // the CPU, always
};

struct DisplaySettings {
    PresentMode present = PresentMode::vsync;
    Scaling scaling = Scaling::sharp_4_3;
    Renderer renderer = Renderer::automatic;
    bool overlay = true;  // the on-screen display over the window (overlay.h)
    VgaShader vga_shader = VgaShader::automatic;
};

// The settings in force: the environment's, unless set since.
const DisplaySettings& display_settings();
void set_display_settings(const DisplaySettings& settings);

// `base` with what ZANDRIK_PRESENT, ZANDRIK_SCALING, ZANDRIK_RENDERER,
// ZANDRIK_OSD and ZANDRIK_VGA_SHADER say; values it does not know leave the setting as it was.
DisplaySettings settings_from_environment(DisplaySettings base);

}  // namespace video
