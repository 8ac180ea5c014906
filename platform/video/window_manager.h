// Whether a window manager runs on the window's X display: without one, X
// grants no fullscreen request and the window must cover the screen itself.
#pragma once

#include <SDL.h>

namespace video {

// True when the display is not X11, or an EWMH window manager announces
// itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool window_manager_present(SDL_Window* window);

}  // namespace video
