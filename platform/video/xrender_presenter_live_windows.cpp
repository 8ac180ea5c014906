// XRender is X11's: on Windows the picture always goes through SDL's renderer.
#include "platform/video/presenter.h"

namespace video {

std::unique_ptr<Presenter> make_xrender_presenter(SDL_Window*, int, int, const char** why_not) {
    *why_not = "the window is not on X11";
    return nullptr;
}

}  // namespace video
