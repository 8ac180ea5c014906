// RGB565 widened into 32-bit pixels by two byte tables.
#include "platform/video/packed_pixels.h"

#include "platform/video/frame_image.h"

namespace video {
namespace {

// The shift of an 8-bit run of ones, or -1.
int byte_mask_shift(uint32_t mask) {
    for (int shift = 0; shift <= 24; ++shift)
        if (mask == 0xFFu << shift) return shift;
    return -1;
}

uint32_t pack(Rgb rgb, ChannelShifts shifts) {
    return static_cast<uint32_t>(rgb.r) << shifts.red | static_cast<uint32_t>(rgb.g) << shifts.green |
           static_cast<uint32_t>(rgb.b) << shifts.blue;
}

}  // namespace

bool channel_shifts_from_masks(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask, ChannelShifts& shifts) {
    if ((red_mask & green_mask) != 0 || (red_mask & blue_mask) != 0 || (green_mask & blue_mask) != 0) return false;
    shifts = {byte_mask_shift(red_mask), byte_mask_shift(green_mask), byte_mask_shift(blue_mask)};
    return shifts.red >= 0 && shifts.green >= 0 && shifts.blue >= 0;
}

// Red lies in the high byte and blue in the low one; green's top three bits
// are the high byte's lowest, its low three the low byte's highest. Widening
// repeats green's top two bits at the bottom, and those come from the high
// byte too, so the two tables' bits never overlap and OR gives the exact
// widening of the whole pixel.
PixelPacking pixel_packing(ChannelShifts shifts, uint32_t opaque) {
    PixelPacking packing;
    for (unsigned byte = 0; byte < 256; ++byte) {
        packing.low[byte] = pack(widen_rgb565(static_cast<uint16_t>(byte)), shifts) | opaque;
        packing.high[byte] = pack(widen_rgb565(static_cast<uint16_t>(byte << 8)), shifts);
    }
    return packing;
}

}  // namespace video
