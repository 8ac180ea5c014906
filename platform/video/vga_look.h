// The vga look: the 320x200 frame as a VGA monitor showed it, drawn on the
// CPU at the output's size. The mode was double-scanned: 400 beam lines at
// 70 Hz, each source row drawn twice, so every row is two thin lines with
// dark gaps between them. Here:
//   - each beam line has a Gaussian profile across it, wider where the
//     channel is brighter (a brighter beam spreads), so gaps are deep in dark
//     areas and close up in bright ones; every line carries the light of its
//     source row, so a flat area keeps its mean light;
//   - along the line the beam is soft: each pixel's edge is a short ramp;
//   - a faint aperture-grille mask (red, green and blue stripes of one output
//     column each) that bright light saturates;
//   - a little glow of the light around bright areas, taken from the frame's
//     own light (what it adds around them it takes from them);
//   - all of it worked in light, not in signal levels: the levels decoded
//     at gamma 2.2 and the light encoded back with it. The tube's own gamma
//     was nearer 2.4, but its darker mid-tones are not copied: with the
//     display's gamma every spread of light (the beam, the ramps, the mask,
//     the glow) keeps the light a viewer's display gives, so the look's mean
//     level is sharp's for any picture, bright points on black included;
//   - the exact 4:3 rectangle, black bars around it.
// The picture's lines decide how much of it is shown: beam lines need about
// 3.6 output lines each to be drawn, so the look is full from 1440 lines,
// fades toward the sharp picture below that and is the sharp picture itself
// (whole-factor blocks, then linear to exact 4:3, as the window's sharp
// scaling) from 1000 lines down. Every part of it is integrated over the
// output pixel, so no size beats against the line or mask pitch.
//
// The per-pixel loops are plain float arithmetic over whole rows (no tables
// looked up per pixel), which compilers vectorise. The work is done in the
// caller's thread; a VgaLook is for one output size and one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/vga_plans.h"
#include "platform/video/window_layout.h"

namespace video {

class VgaLook {
public:
    VgaLook(int width, int height);

    // Draws the 320x200 RGB565 frame into `rgb`: width * height pixels of
    // 8-bit R, G, B, rows top to bottom without gaps.
    void draw(const uint16_t* frame, uint8_t* rgb) { draw_rows(frame, rgb, 0, height_); }
    // The same for output rows first_row to end_row - 1 only (`rgb` still the
    // whole output), so that looks of the same size on several threads draw
    // one frame in bands.
    void draw_rows(const uint16_t* frame, uint8_t* rgb, int first_row, int end_row);

    // The two halves of draw_rows, so that one look reads a frame once and
    // looks of the same size on other threads draw its rows: prepare takes
    // the frame's light and glow; draw_prepared_rows draws rows of the frame
    // `prepared` (this look or another of the same size) last prepared, with
    // this look's own row caches. `frame` is the same frame (the sharp
    // picture reads it directly). Nothing of `prepared` is changed.
    void prepare(const uint16_t* frame);
    void draw_prepared_rows(const VgaLook& prepared, const uint16_t* frame, uint8_t* rgb, int first_row,
                            int end_row);

    const Viewport& picture() const { return picture_; }
    double strength() const { return plans_.strength; }

private:
    void draw_sharp(const uint16_t* frame, uint8_t* rgb, int first, int end);
    void prepare_frame(const uint16_t* frame);
    const float* beam_row(const VgaLook& prepared, int source_row);
    const float* glow_row(const VgaLook& prepared, int source_row);
    void draw_row(const VgaLook& prepared, const VgaRowPlan& plan, uint8_t* out);
    void forget_rows();  // the row caches, for a new frame

    int width_, height_;
    VgaPlans plans_;
    Viewport picture_;  // plans_.picture

    std::vector<float> light_;                        // the frame's light, 320x200x3
    std::vector<float> glow_;                         // its glow, 320x200x3
    std::vector<float> scratch_;
    // The last rows spread to the picture's width, by source row.
    static constexpr int cached_rows = 4;
    std::vector<float> beam_cache_[cached_rows], glow_cache_[cached_rows];
    int beam_cached_[cached_rows], glow_cached_[cached_rows];
    unsigned frame_serial_ = 0;                       // frames prepared (or, for a band, drawn from)

    std::vector<uint16_t> sharp_cache_[2];
    int sharp_cached_[2];
};

}  // namespace video
