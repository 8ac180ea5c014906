// The stages the plain sequence and the window's player share: the banners
// and the sound's start, the prompt, the display's opening, and the orderly
// close of the display and the sound at the end. Each ends with the demo's
// own error line when it fails.
#pragma once

#include <memory>

#include "platform/video/ptc.h"

// The first banners and the sound library's start (the set-up menu first
// when `show_menu`).
void start_sound_with_banners(bool show_menu);
// The prompt; Escape ends the demo with the user's line.
void wait_at_prompt();

// The display's mode and the surface the parts draw into.
struct Window {
    std::unique_ptr<PTC> display;
    std::unique_ptr<Surface> surface;
};
// The display object (before the parts load: the engine's banner follows it).
void make_display(Window& window);
// The 320x200 mode and its surface, after the prompt.
void open_window(Window& window);
// After the music has stopped: the sound device lets go beside the window's
// close, then everything is released.
void close_window_and_sound(Window& window);
