// RGB565 frames widened into 32-bit pixels with 8-bit channels at any bit
// positions, as an X server's 24- and 32-bit visuals lay them out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

// The lowest bit of each 8-bit channel in a 32-bit pixel.
struct ChannelShifts {
    int red, green, blue;
};

// The shifts for a visual's channel masks; false unless each mask is 8
// contiguous bits inside 32.
bool channel_shifts_from_masks(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask, ChannelShifts& shifts);

// The widening of an RGB565 pixel into the visual's layout: each channel
// widened by repeating its top bits (frame_image.h's widen_rgb565), so the
// frame's colours come out exact and white stays white. `opaque` is set in
// every pixel: a visual's alpha bits, so that its pixels are fully opaque.
struct PixelPacking {
    ChannelShifts shifts;
    uint32_t opaque;
};
PixelPacking pixel_packing(ChannelShifts shifts, uint32_t opaque = 0);

// `count` pixels from `from` into `to`. Plain shifts and masks, the same for
// every pixel, so the compiler widens several pixels per instruction (eight
// where the processor has AVX2, chosen when the program starts).
void pack_pixels(const PixelPacking& packing, const uint16_t* from, uint32_t* to, std::size_t count);

}  // namespace video
