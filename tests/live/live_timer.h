// The live sound on SDL's dummy output with a module loaded and the 70 Hz
// timer running, as the show sets them up, for the timer's tests; and its
// teardown.
#pragma once

#include <cstdlib>

#include "platform/sound/sound_library.h"

namespace live_test {

// `tick` runs before the player's period, `after` after it; null when the
// sound or the module cannot be had.
inline sound::Module* start_timer(const char* module_path, sound::TimerCallback tick, sound::TimerCallback after) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound::startup();
    if (!sound::detect_device() || !sound::initialise()) return nullptr;
    sound::Module* module = sound::load_module(module_path);
    if (module == nullptr) return nullptr;
    if (!sound::set_timer_callbacks(70000, tick, after)) {
        sound::free_module(module);
        return nullptr;
    }
    return module;
}

inline void stop_timer(sound::Module* module, sound::Playback* playing) {
    if (playing != nullptr) sound::stop_module(playing);
    sound::remove_timer_callbacks();
    sound::close();
    sound::free_module(module);
}

}  // namespace live_test
