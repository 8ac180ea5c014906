// Temporary: a silent player so the tree links until the real one lands.
#include "platform/sound/sound_library.h"
#include "platform/sound/timer_dispatch.h"
#include <chrono>
#include <thread>
namespace sound {
void startup() {}
bool detect_device() { return true; }
bool config_menu() { return false; }
bool initialise() { return true; }
bool set_timer_callbacks(uint32_t, bool, TimerCallback, TimerCallback, TimerCallback) { return true; }
bool remove_timer_callbacks() { return true; }
Playback* play_module(Module*, int) { begin_playback(); return &the_playback(); }
bool stop_module(Playback*) { end_playback(); return true; }
bool close() { return true; }
void wait_timer(int max_wait_ms) { std::this_thread::sleep_for(std::chrono::milliseconds(max_wait_ms)); }
}  // namespace sound
