// Temporary: a silent player so the tree links until the real one lands.
#include "platform/sound/sound_library.h"
#include <chrono>
#include <thread>
namespace sound {
struct Module {};
struct Playback {};
static Module stub_module;
static Playback stub_playback;
void startup() {}
bool detect_device() { return true; }
bool config_menu() { return false; }
bool initialise() { return true; }
Module* load_module(const char*) { return &stub_module; }
void free_module(Module*) {}
bool set_timer_callbacks(uint32_t, bool, TimerCallback, TimerCallback, TimerCallback) { return true; }
bool remove_timer_callbacks() { return true; }
Playback* play_module(Module*, int) { return &stub_playback; }
bool stop_module(Playback*) { return true; }
bool set_sync_callback(Playback*, SyncCallback) { return true; }
bool get_play_status(Playback*, PlayStatus*) { return false; }
bool close() { return true; }
void wait_timer(int max_wait_ms) { std::this_thread::sleep_for(std::chrono::milliseconds(max_wait_ms)); }
}  // namespace sound
