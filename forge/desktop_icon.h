// The program's icon for desktops: a crystal "Z" in the show's lettering over
// a standing crystal at night, drawn by the forge like every picture.
#pragma once

#include <cstdint>
#include <vector>

constexpr int icon_size = 128;

// icon_size x icon_size pixels, 8-bit RGB, row by row.
std::vector<uint8_t> forge_icon();
