// The on-screen display: a few lines of text over the live window's picture
// for a while (a viewer's position, "paused", the volume), drawn by the
// window's presenter over the scaled picture, in its top-left corner, light
// text on a translucent dark box scaled with the window. Never part of the
// 320x200 frame: the surface, the frame sink, screenshots and captures never
// show it. ZANDRIK_OSD=0 turns it off (display_settings.h). The offline
// display has no window and shows nothing. Called on the main thread, as the
// display is; the lines are copied.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace video {

// Shows `lines` (up to 6 lines of printable ASCII, each up to 40 chars) over the window's picture for `duration`,
// replacing what it showed; nothing when ZANDRIK_OSD=0 or no display is open.
void show_overlay(const std::vector<std::string>& lines, std::chrono::milliseconds duration);
// Redraws the window when the overlay appeared or has just timed out since the last present: call this from a
// loop that presents no new frame (the show paused), at least every 20 ms. Cheap when nothing changed.
void refresh_overlay();
// Whether show_overlay shows anything: a window is open and ZANDRIK_OSD allows it.
bool overlay_enabled();

}  // namespace video
