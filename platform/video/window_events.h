// What the show's keyboard hook hears from the window: the PC keyboard's scan
// code (set 1) of a key going down, as the keyboard controller sent it, and
// Escape for a window that is being closed. The window's own keys (fullscreen,
// screenshot) stay in the display layer: the show never hears them.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/video/ptc.h"

namespace video {

constexpr uint8_t scan_code_escape = 1;

// The scan code an event reports, or -1 for events the hook does not hear
// (keys going up, mouse, window changes, the window's own keys). Keys without
// a PC equivalent here report 0; only Escape matters to the show.
int scan_code_for_event(const SDL_Event& event);

// Keys the window handles itself: F11 and Alt+Enter switch between the window
// and fullscreen, F12 saves a screenshot. A held key acts once.
enum class WindowKey { none, toggle_fullscreen, screenshot };
WindowKey window_key_for_event(const SDL_Event& event);

// The player's key an event is (ptc.h), going down or held, by the key's
// meaning on the keyboard's layout (letters, + and -); PlayerKey::none for
// every other event. `digit` gets the digit of PlayerKey::fraction.
PlayerKey player_key_for_event(const SDL_Event& event, int* digit);

}  // namespace video
