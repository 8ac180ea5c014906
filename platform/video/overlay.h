// Text over the live window's picture, never in the 320x200 surface,
// screenshots or captures.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace video {

// Shows `lines` (up to 6 lines of printable ASCII, each up to 40 chars) over
// the window's picture for `duration`, replacing what it showed; nothing
// when ZANDRIK_OSD=0 or no display is open.
void show_overlay(const std::vector<std::string>& lines, std::chrono::milliseconds duration);
// Redraws the window when the overlay appeared or timed out since the last
// present; cheap when nothing changed.
void refresh_overlay();

}  // namespace video
