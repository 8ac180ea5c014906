// The golden lists' frame hash.
#include "platform/video/frame_hash.h"

uint64_t frame_hash(const uint16_t* pixels) {
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a 64-bit offset basis
    constexpr uint64_t prime = 0x100000001b3ull;
    for (int i = 0; i < hashed_frame_pixels; ++i) {
        hash = (hash ^ (pixels[i] & 0xFF)) * prime;
        hash = (hash ^ (pixels[i] >> 8)) * prime;
    }
    return hash;
}
