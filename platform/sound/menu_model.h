// The sound set-up menu without its terminal: the keys it understands, how
// they change the choices, and the lines it shows. The real-time backend
// draws these lines and feeds it keys (config_menu_live.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/live_settings.h"

namespace sound {

enum class MenuKey { none, up, down, left, right, enter, escape, other };

// Decodes the key at the front of `bytes` (all that one read brought) and
// sets `consumed` to its length. ESC with nothing after it is Escape; ESC [
// or ESC O start a cursor-key sequence; Ctrl-C also cancels; CR or LF is Enter.
MenuKey parse_menu_key(std::span<const uint8_t> bytes, std::size_t& consumed);

enum class MenuLine { device, rate, mode, present, scaling };
constexpr int menu_line_count = 5;

struct MenuState {
    std::vector<std::string> devices;  // SDL output names, in SDL's order
    int line = 0;
    int device = 0;   // 0 detect, 1..devices.size() a named output, then "No sound"
    int rate = 1;     // index into mixing_rates
    bool stereo = true;
    bool present_70 = false;     // display: every tick at 70 Hz instead of vsync
    video::Scaling scaling = video::Scaling::sharp_4_3;  // going round sharp 4:3, the vga look, whole blocks
};

enum class MenuOutcome { open, accepted, cancelled };

MenuState menu_state_of(const LiveSettings& settings, std::vector<std::string> devices);
LiveSettings settings_of(const MenuState& state);

// Up and Down (or Tab) choose a line, Left and Right (or Space) change its
// value, going round; Enter accepts, Escape cancels.
MenuOutcome apply_menu_key(MenuState& state, MenuKey key);

// The lines of the menu as drawn, the chosen line marked.
std::vector<std::string> menu_lines(const MenuState& state);

}  // namespace sound
