// Settings of the real-time sound backend: what the set-up menu chooses,
// settable without the menu by tools and benchmarks. sound::startup() resets
// them; sound::initialise() opens the output they name.
#pragma once

#include <string>

#include "platform/video/display_settings.h"

namespace sound {

enum class OutputChoice {
    detect,    // the first SDL output that opens
    named,     // the SDL output called device_name
    no_sound,  // no output: the timer runs on the system clock
};

struct LiveSettings {
    OutputChoice output = OutputChoice::detect;
    std::string device_name;
    int mixing_rate = 44100;  // 22050, 44100 or 48000
    int channels = 2;         // 2 stereo, 1 mono
    // The menu's display lines: how the window will present the show.
    video::DisplaySettings display;
};

constexpr int mixing_rates[] = {22050, 44100, 48000};
constexpr const char* no_sound_name = "No sound";

void set_live_settings(const LiveSettings& settings);
const LiveSettings& live_settings();

// After initialise(): the SDL output in use ("SDL driver: device"), or "No sound".
std::string output_in_use();

// Acts as if the output device failed this moment: the timer carries on,
// silent, on the system clock from where the device stopped.
void drop_output();

}  // namespace sound
