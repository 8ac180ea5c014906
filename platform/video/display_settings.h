// How the live window presents the show, chosen in the set-up menu's display
// lines or by environment variables, before the display opens:
//   ZANDRIK_PRESENT=vsync (default) or 70
//   ZANDRIK_SCALING=sharp (default) or blocks
// The offline display ignores them.
#pragma once

#include "platform/video/window_layout.h"

namespace video {

enum class PresentMode {
    vsync,       // one picture per display refresh, the newest tick: 1 or 2 ticks a refresh at 60 Hz
    every_tick,  // every tick presented as it comes, no vsync: for 70 Hz or variable-refresh displays
};

struct DisplaySettings {
    PresentMode present = PresentMode::vsync;
    Scaling scaling = Scaling::sharp_4_3;
};

// The settings in force: the environment's, unless set since.
const DisplaySettings& display_settings();
void set_display_settings(const DisplaySettings& settings);

// `base` with what ZANDRIK_PRESENT and ZANDRIK_SCALING say; values it does
// not know leave the setting as it was.
DisplaySettings settings_from_environment(DisplaySettings base);

}  // namespace video
