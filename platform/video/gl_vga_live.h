// The vga look drawn by a fragment shader (vga_look.frag) on the GL of
// SDL's renderer, for the SDL presenter: per output size the look's tables
// (gl_vga_tables.h) uploaded once, per frame the frame's levels, light and
// glow (320x200 each), and one draw over the whole window, bars included.
// The GL state it changes is put back as it found it, since SDL's renderer
// keeps its own record of that state. Called on the display's thread with
// the renderer's GL context current.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace video {

class GlVgaLook {
public:
    // Null where the renderer is not on GL (3.3, or ES 3.0) or the program
    // cannot be compiled and linked: the caller draws the look on the CPU.
    static std::unique_ptr<GlVgaLook> make(SDL_Renderer* renderer);
    ~GlVgaLook();  // the GL objects freed; the renderer's context must still be current
    GlVgaLook(const GlVgaLook&) = delete;
    GlVgaLook& operator=(const GlVgaLook&) = delete;

    // The look of the 320x200 RGB565 `frame` over the renderer's window
    // output of width x height, after SDL_RenderFlush; `changed` says the
    // frame is not the one last drawn (its textures are filled anew).
    // False when GL reported an error: the caller draws the look another way.
    bool draw(const uint16_t* frame, bool changed, int width, int height);

    struct State;

private:
    GlVgaLook() = default;
    std::unique_ptr<State> state_;
};

// Pictures the shader has drawn in this process, for the tests and the
// benchmark to tell which path drew.
uint64_t gl_vga_pictures_drawn();

// For the tests: while set, the shader's source is broken, so making the
// program fails as a driver's compiler might.
void break_gl_vga_shader(bool broken);

}  // namespace video
