// Window keys as the PC keyboard's scan codes, and which keys the window keeps to itself.
#include "platform/video/window_events.h"

#include <cstddef>
#include <iterator>

namespace video {
namespace {

// The main block and the function keys in the order of their PC scan codes
// (set 1): the key at index i sends scan code i + 1.
constexpr SDL_Scancode keys_by_scan_code[] = {
    // Escape
    SDL_SCANCODE_ESCAPE,
    // 1 to 0, minus, equals, Backspace
    SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7,
    SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE,
    // Tab, Q to P, brackets, Enter
    SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
    SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET,
    SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN,
    // left Ctrl, A to L, semicolon, apostrophe, grave
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G,
    SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE,
    SDL_SCANCODE_GRAVE,
    // left Shift, backslash, Z to M, comma, period, slash, right Shift
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
    SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH,
    SDL_SCANCODE_RSHIFT,
    // keypad *, left Alt, Space, Caps Lock
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_LALT, SDL_SCANCODE_SPACE, SDL_SCANCODE_CAPSLOCK,
    // F1 to F10
    SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5, SDL_SCANCODE_F6,
    SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10,
};

uint8_t pc_scan_code(SDL_Scancode key) {
    for (std::size_t i = 0; i < std::size(keys_by_scan_code); ++i)
        if (keys_by_scan_code[i] == key) return static_cast<uint8_t>(i + 1);
    return 0;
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

PlayerKey player_key_for_event(const SDL_Event& event, int* digit) {
    if (event.type != SDL_KEYDOWN) return PlayerKey::none;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    const bool held = event.key.repeat != 0;
    if (key >= SDLK_0 && key <= SDLK_9) {
        *digit = key - SDLK_0;
        return held ? PlayerKey::none : PlayerKey::fraction;
    }
    switch (key) {
        // Moving through the show repeats while held.
        case SDLK_LEFT: return shift ? PlayerKey::back_a_little : PlayerKey::back;
        case SDLK_RIGHT: return shift ? PlayerKey::forward_a_little : PlayerKey::forward;
        case SDLK_PAGEUP: return PlayerKey::previous_part;
        case SDLK_PAGEDOWN: return PlayerKey::next_part;
        case SDLK_COMMA: return PlayerKey::tick_back;
        case SDLK_PERIOD: return PlayerKey::tick_forward;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS: return PlayerKey::louder;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return PlayerKey::quieter;
        default: break;
    }
    if (held) return PlayerKey::none;
    switch (key) {
        case SDLK_SPACE: return PlayerKey::pause;
        case SDLK_HOME: return PlayerKey::start;
        case SDLK_l: return PlayerKey::loop;
        case SDLK_m: return PlayerKey::mute;
        default: return PlayerKey::none;
    }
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
