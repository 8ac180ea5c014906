// The set-up menu's keys, choices and lines.
#include "platform/sound/menu_model.h"

#include <iterator>

namespace sound {
namespace {

// Holds the menu as plain indices and flags, turned into settings only at the end. menu_state_of
// builds the state, parse_menu_key and apply_menu_key move it on key by key, menu_lines renders it
// after changes, and settings_of converts it back once the menu is accepted. The functions share
// one device numbering and the table orders, so a new choice must be added to each of them alike.
constexpr uint8_t escape = 27;
constexpr uint8_t control_c = 3;
constexpr int rate_count = static_cast<int>(std::size(mixing_rates));

// The two extra choices are Autodetect at 0 and "No sound" at the end: three devices give five
// choices, 0 to 4.
int device_choices(const MenuState& state) { return static_cast<int>(state.devices.size()) + 2; }

// In C++ the remainder of a negative value is negative, hence the added count: wrap(-1, 5) goes
// -1, 4, 4, and wrap(5, 5) gives 0. The count must be above 0.
int wrap(int value, int count) { return ((value % count) + count) % count; }

// The Scaling line's values, in the order Right goes round them.
constexpr video::Scaling scaling_order[] = {video::Scaling::sharp_4_3, video::Scaling::vga, video::Scaling::whole_blocks};
constexpr int scaling_count = static_cast<int>(std::size(scaling_order));

int scaling_index(video::Scaling scaling) {
    for (int i = 0; i < scaling_count; ++i)
        if (scaling_order[i] == scaling) return i;
    // A value missing from scaling_order counts as the first, so Left and Right still work from
    // it.
    return 0;
}

const char* scaling_label(video::Scaling scaling) {
    switch (scaling) {
        case video::Scaling::whole_blocks: return "Whole pixels";
        case video::Scaling::vga: return "VGA monitor";
        case video::Scaling::sharp_4_3: break;
    }
    return "Sharp 4:3";
}

std::string device_label(const MenuState& state) {
    if (state.device == 0) return "Autodetect";
    if (state.device <= static_cast<int>(state.devices.size())) return state.devices[state.device - 1];
    return no_sound_name;
}

}  // namespace

// Non-empty input consumes at least one byte, which is what lets the loop in run_config_menu come
// to an end.
MenuKey parse_menu_key(std::span<const uint8_t> bytes, std::size_t& consumed) {
    consumed = bytes.empty() ? 0 : 1;
    if (bytes.empty()) return MenuKey::none;
    switch (bytes[0]) {
        case '\r':
        case '\n': return MenuKey::enter;
        case control_c: return MenuKey::escape;
        case '\t': return MenuKey::down;
        case ' ': return MenuKey::right;
        case escape: break;
        default: return MenuKey::other;
    }
    // With any other byte after ESC, only the ESC itself is consumed.
    if (bytes.size() == 1 || (bytes[1] != '[' && bytes[1] != 'O')) return MenuKey::escape;
    // A control sequence: parameter bytes, then one final byte from '@' to '~'.
    std::size_t at = 2;
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] < 0x40) ++at;
    if (at == bytes.size()) {
        consumed = at;  // cut short: swallow what came
        return MenuKey::other;
    }
    consumed = at + 1;
    // ESC [ 1 5 ~ stops at index 4 and consumes all five bytes as one ignored key.
    if (at != 2) return MenuKey::other;  // keys with parameters (F5, Ctrl-arrows, ...)
    switch (bytes[at]) {
        case 'A': return MenuKey::up;
        case 'B': return MenuKey::down;
        case 'C': return MenuKey::right;
        case 'D': return MenuKey::left;
        default: return MenuKey::other;
    }
}

MenuState menu_state_of(const LiveSettings& settings, std::vector<std::string> devices) {
    MenuState state;
    state.devices = std::move(devices);
    state.device = 0;
    if (settings.output == OutputChoice::no_sound) state.device = device_choices(state) - 1;
    // A name no longer among the devices leaves 0, Autodetect; if two devices share the name, the
    // later one is chosen.
    if (settings.output == OutputChoice::named)
        for (std::size_t i = 0; i < state.devices.size(); ++i)
            if (state.devices[i] == settings.device_name) state.device = static_cast<int>(i) + 1;
    // A rate not in mixing_rates keeps the default index 1, 44100 Hz.
    for (int i = 0; i < rate_count; ++i)
        if (mixing_rates[i] == settings.mixing_rate) state.rate = i;
    state.stereo = settings.channels != 1;
    state.present_70 = settings.display.present == video::PresentMode::every_tick;
    state.scaling = settings.display.scaling;
    return state;
}

LiveSettings settings_of(const MenuState& state) {
    LiveSettings settings;
    if (state.device == 0) {
        settings.output = OutputChoice::detect;
    } else if (state.device <= static_cast<int>(state.devices.size())) {
        settings.output = OutputChoice::named;
        settings.device_name = state.devices[state.device - 1];
    } else {
        settings.output = OutputChoice::no_sound;
    }
    // Not range-checked here: state.rate stays a valid index because menu_state_of and wrap keep
    // it so.
    settings.mixing_rate = mixing_rates[state.rate];
    settings.channels = state.stereo ? 2 : 1;
    settings.display.present = state.present_70 ? video::PresentMode::every_tick : video::PresentMode::vsync;
    settings.display.scaling = state.scaling;
    return settings;
}

MenuOutcome apply_menu_key(MenuState& state, MenuKey key) {
    int step = 0;
    switch (key) {
        case MenuKey::enter: return MenuOutcome::accepted;
        case MenuKey::escape: return MenuOutcome::cancelled;
        case MenuKey::up: state.line = wrap(state.line - 1, menu_line_count); break;
        case MenuKey::down: state.line = wrap(state.line + 1, menu_line_count); break;
        case MenuKey::left: step = -1; break;
        case MenuKey::right: step = 1; break;
        case MenuKey::none:
        case MenuKey::other: break;
    }
    // Up and Down leave step at 0, so moving between lines changes no value.
    if (step != 0) {
        switch (static_cast<MenuLine>(state.line)) {
            case MenuLine::device: state.device = wrap(state.device + step, device_choices(state)); break;
            case MenuLine::rate: state.rate = wrap(state.rate + step, rate_count); break;
            case MenuLine::mode: state.stereo = !state.stereo; break;
            case MenuLine::present: state.present_70 = !state.present_70; break;
            case MenuLine::scaling:
                // Right from whole_blocks, index 2, gives wrap(3, 3) = 0, back to sharp_4_3.
                state.scaling = scaling_order[wrap(scaling_index(state.scaling) + step, scaling_count)];
                break;
        }
    }
    return MenuOutcome::open;
}

std::vector<std::string> menu_lines(const MenuState& state) {
    const std::string values[menu_line_count] = {
        device_label(state),
        std::to_string(mixing_rates[state.rate]) + " Hz",
        state.stereo ? "Stereo" : "Mono",
        state.present_70 ? "70 Hz, every tick" : "Vsync",
        scaling_label(state.scaling),
    };
    // Padded to 13 characters each, so that the values line up.
    const char* names[menu_line_count] = {"Output device", "Mixing rate  ", "Output mode  ", "Display      ",
                                          "Scaling      "};
    std::vector<std::string> lines = {"", " Sound set-up"};
    for (int i = 0; i < menu_line_count; ++i)
        lines.push_back(std::string(i == state.line ? "  > " : "    ") + names[i] + "  < " + values[i] + " >");
    lines.push_back(" Up/Down: choose a line  Left/Right: change it  Enter: accept  Esc: cancel");
    return lines;
}

}  // namespace sound
