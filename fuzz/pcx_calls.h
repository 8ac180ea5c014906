// The ways the parts call load_pcx: how many pixels they decode and whether
// they take the palette. The PCX fuzz target picks one by its input's first
// byte; the seed writer gives each real picture the call its part makes.
#pragma once

#include <cstdint>

namespace zandrik_fuzz {

struct PcxCall {
    uint32_t pixel_count;
    bool palette;
};

constexpr PcxCall pcx_calls[] = {
    {64000, true},  {64000, false},  // 320x200 pictures
    {65536, true},  {65536, false},  // 256x256 textures
    {100, false},                    // the 10x10 sprite
    {86400, true},                   // the light part's 180x480 flash picture
    {80000, false},                  // the flare sheet, 160x500
    {320000, false},                 // the shades light strip, 320x1000
    {4, true},                       // small fixtures
};
constexpr int pcx_call_count = sizeof pcx_calls / sizeof pcx_calls[0];

}  // namespace zandrik_fuzz
