// Screenshots of the window: the current frame at 1600x1200 (the exact 4:3
// picture in 5x6 blocks) as zandrik-0001.png, zandrik-0002.png, ... in a
// given directory, never overwriting a file that is already there.
#pragma once

#include <cstdint>
#include <string>

namespace video {

constexpr int max_screenshot_number = 9999;

std::string screenshot_name(int number);  // "zandrik-0001.png"

// Saves the 320x200 RGB565 frame under the first free number from
// `first_number` on; the number used is left in `first_number` + 1 for the
// next call. Returns the path, or an empty string with "path: reason" in `error`.
std::string save_screenshot(const std::string& directory, const uint16_t* frame, int& first_number,
                            std::string& error);

}  // namespace video
