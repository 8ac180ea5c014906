// How the live window's picture reaches the screen: SDL's renderer (GL with
// the display's vsync where there is hardware), or XRender on the window's
// X11 window when SDL's GL would draw on the CPU. The display (ptc_live.cpp)
// picks one when it opens and talks to it through this interface only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/video/window_layout.h"

namespace video {

class Overlay;

class Presenter {
public:
    virtual ~Presenter() = default;
    // Whether a frame can be uploaded now without waiting: false while the
    // one drawing the picture (the X server) is still busy with earlier ones.
    virtual bool can_take_frame() = 0;
    // Takes a frame of the size given at creation (RGB565, rows without
    // gaps) as the one to draw; false when it could not.
    virtual bool upload(const uint16_t* pixels) = 0;
    // The last uploaded frame placed in the window as it is now (place_picture),
    // black bars around it, and the overlay's image (overlay_image.h) over
    // the picture's corner unless `overlay` is null; shown at once.
    virtual void draw(Scaling scaling, Overlay* overlay) = 0;
    // Whether a present waits for the display's refresh (the driver's vsync
    // does the pacing), measured on the presents so far.
    virtual bool waits_for_refresh() const = 0;
};

// SDL's renderer on the window, with vsync when wanted and the driver has
// it; null when no renderer can be made. `software` tells whether it draws
// on the CPU: SDL's software renderer, or GL whose renderer names a software
// rasteriser. `refresh_seconds` is the display's refresh period.
std::unique_ptr<Presenter> make_sdl_presenter(SDL_Window* window, int width, int height, bool want_vsync,
                                              double refresh_seconds, bool* software);

// XRender on the window's X11 window, the frame passed through shared
// memory; null, with the reason in `why_not`, when the window is not on X11
// or the X server lacks RENDER (0.10) or MIT-SHM, or cannot share memory
// with this process (a remote display).
std::unique_ptr<Presenter> make_xrender_presenter(SDL_Window* window, int width, int height, const char** why_not);

}  // namespace video
