// The channel layout of a visual's 32-bit pixels.
#include "platform/video/packed_pixels.h"
#include "platform/video/vector_clones.h"

namespace video {
namespace {

// The shift of an 8-bit run of ones, or -1.
int byte_mask_shift(uint32_t mask) {
    // 24 is the last shift that keeps all eight ones inside 32 bits; a zero mask or a 10-bit one
    // matches none.
    for (int shift = 0; shift <= 24; ++shift)
        if (mask == 0xFFu << shift) return shift;
    return -1;
}

}  // namespace

bool channel_shifts_from_masks(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask, ChannelShifts& shifts) {
    if ((red_mask & green_mask) != 0 || (red_mask & blue_mask) != 0 || (green_mask & blue_mask) != 0) return false;
    // Written even when the result is false, with -1 for a mask that failed, so use the shifts
    // only after true. Masks 0xFF0000, 0xFF00 and 0xFF give 16, 8 and 0.
    shifts = {byte_mask_shift(red_mask), byte_mask_shift(green_mask), byte_mask_shift(blue_mask)};
    return shifts.red >= 0 && shifts.green >= 0 && shifts.blue >= 0;
}

PixelPacking pixel_packing(ChannelShifts shifts, uint32_t opaque) { return {shifts, opaque}; }

ZANDRIK_VECTOR_CLONES void pack_pixels(const PixelPacking& packing,
                                                                   const uint16_t* from, uint32_t* to,
                                                                   std::size_t count) {
    const int red = packing.shifts.red, green = packing.shifts.green, blue = packing.shifts.blue;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t p = from[i];
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // Repeating the top bits maps the full range: red 31 becomes 248 | 7 = 255, red 16 becomes
        // 128 | 4 = 132. Shifts must not be negative.
        to[i] = (r << 3 | r >> 2) << red | (g << 2 | g >> 4) << green | (b << 3 | b >> 2) << blue | packing.opaque;
    }
}

}  // namespace video
