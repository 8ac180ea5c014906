// The vga look as the live window draws it: the last frame through the
// look (vga_look.h) at the window's own size, as 32-bit pixels in the
// layout the presenter's texture or X visual wants, so the presenter shows
// it 1:1 with no scaling of its own. The look's plans are made anew when
// the window's size changes (a few milliseconds at 3840x2160).
//
// Called on the display's thread, as the presenters are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/video/packed_pixels.h"
#include "platform/video/window_layout.h"

namespace video {

class VgaLook;

// `count` pixels of 8-bit R, G, B from `rgb` into the packing's layout
// (its shifts, its opaque bits set), several pixels per instruction.
void pack_rgb_pixels(const PixelPacking& packing, const uint8_t* rgb, uint32_t* to, std::size_t count);

class VgaWindow {
public:
    VgaWindow();
    ~VgaWindow();
    VgaWindow(const VgaWindow&) = delete;
    VgaWindow& operator=(const VgaWindow&) = delete;

    // The 320x200 RGB565 `frame` with the look, for an output of
    // width x height (bars included), into `to`: rows `stride` pixels apart.
    void draw(const uint16_t* frame, int width, int height, const PixelPacking& packing, uint32_t* to,
              std::size_t stride);

    // The picture's rectangle in the last size drawn (the sharp 4:3 one).
    Viewport picture() const;

private:
    // One look a band of rows: bands after the first draw on threads of
    // their own, so a large window's look keeps up with the show.
    std::vector<std::unique_ptr<VgaLook>> looks_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;  // one output's R, G, B
};

// Bands for a picture `lines` high: one for each 270 lines or so, no more
// than half the machine's cores.
int vga_bands(int lines, unsigned cores);

}  // namespace video
