// Window keys as the PC keyboard's scan codes, and which keys the window keeps to itself.
#include "platform/video/window_events.h"

namespace video {
namespace {

// PC scan codes (set 1) of the main block and the function keys, by SDL
// scancode (which follows USB usage order).
uint8_t pc_scan_code(SDL_Scancode key) {
    // SDL scancodes name a key by its position, not by the letter the user's layout prints there,
    // and so do PC codes. The key right of Tab therefore gives 16 even on a layout that prints A
    // on it. The two numberings run in different orders (SDL's letters are alphabetical, the PC's
    // go row by row), so a constant offset cannot replace the table.
    switch (key) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_1: return 2;
        case SDL_SCANCODE_2: return 3;
        case SDL_SCANCODE_3: return 4;
        case SDL_SCANCODE_4: return 5;
        case SDL_SCANCODE_5: return 6;
        case SDL_SCANCODE_6: return 7;
        case SDL_SCANCODE_7: return 8;
        case SDL_SCANCODE_8: return 9;
        case SDL_SCANCODE_9: return 10;
        case SDL_SCANCODE_0: return 11;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_Q: return 16;
        case SDL_SCANCODE_W: return 17;
        case SDL_SCANCODE_E: return 18;
        case SDL_SCANCODE_R: return 19;
        case SDL_SCANCODE_T: return 20;
        case SDL_SCANCODE_Y: return 21;
        case SDL_SCANCODE_U: return 22;
        case SDL_SCANCODE_I: return 23;
        case SDL_SCANCODE_O: return 24;
        case SDL_SCANCODE_P: return 25;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: return 28;
        case SDL_SCANCODE_LCTRL: return 29;
        case SDL_SCANCODE_A: return 30;
        case SDL_SCANCODE_S: return 31;
        case SDL_SCANCODE_D: return 32;
        case SDL_SCANCODE_F: return 33;
        case SDL_SCANCODE_G: return 34;
        case SDL_SCANCODE_H: return 35;
        case SDL_SCANCODE_J: return 36;
        case SDL_SCANCODE_K: return 37;
        case SDL_SCANCODE_L: return 38;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_LSHIFT: return 42;
        case SDL_SCANCODE_BACKSLASH: return 43;
        case SDL_SCANCODE_Z: return 44;
        case SDL_SCANCODE_X: return 45;
        case SDL_SCANCODE_C: return 46;
        case SDL_SCANCODE_V: return 47;
        case SDL_SCANCODE_B: return 48;
        case SDL_SCANCODE_N: return 49;
        case SDL_SCANCODE_M: return 50;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_RSHIFT: return 54;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_LALT: return 56;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_CAPSLOCK: return 58;
        case SDL_SCANCODE_F1: return 59;
        case SDL_SCANCODE_F2: return 60;
        case SDL_SCANCODE_F3: return 61;
        case SDL_SCANCODE_F4: return 62;
        case SDL_SCANCODE_F5: return 63;
        case SDL_SCANCODE_F6: return 64;
        case SDL_SCANCODE_F7: return 65;
        case SDL_SCANCODE_F8: return 66;
        case SDL_SCANCODE_F9: return 67;
        case SDL_SCANCODE_F10: return 68;
        // 0 still counts as a key heard, unlike the -1 of scan_code_for_event. The arrows, right
        // Ctrl, right Alt and keypad Enter end here.
        default: return 0;
    }
}

// Which of the window's own keys a key event is, going down, held or up.
WindowKey window_key_of(const SDL_Event& event) {
    const SDL_Scancode key = event.key.keysym.scancode;
    // KMOD_ALT matches either Alt key. The Alt press came earlier as an event of its own, so left
    // Alt has already been reported as 56 by the time Enter makes the pair.
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    // Enter without Alt falls through to none and stays an ordinary key, 28 from the main block.
    if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)))
        return WindowKey::toggle_fullscreen;
    if (key == SDL_SCANCODE_F12) return WindowKey::screenshot;
    return WindowKey::none;
}

}  // namespace

WindowKey window_key_for_event(const SDL_Event& event) {
    // The type is tested first because SDL_Event is a union: event.key holds meaningful data only
    // for key events. Dropping repeats keeps a held F11 from flipping fullscreen back and forth.
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return WindowKey::none;
    return window_key_of(event);
}

// The result is an int so that -1 stays distinct from every code, 0 included.
int scan_code_for_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            // This asks window_key_of, not window_key_for_event, which answers none for repeats: a
            // held Alt+Enter would then leak through as 28.
            if (window_key_of(event) != WindowKey::none) return -1;
            // Held keys repeat their make code, as the keyboard controller did.
            return pc_scan_code(event.key.keysym.scancode);
        case SDL_QUIT:
            return scan_code_escape;
        case SDL_WINDOWEVENT:
            // Moves, resizes and focus changes arrive under this same event type, so the subtype
            // decides.
            return event.window.event == SDL_WINDOWEVENT_CLOSE ? scan_code_escape : -1;
        default:
            return -1;
    }
}

}  // namespace video
