// On Windows the desktop itself manages windows: fullscreen is always granted.
#include "platform/video/window_manager.h"

namespace video {

bool window_manager_present(SDL_Window*) { return true; }

}  // namespace video
