// The shell's glue over the sound library: the five sound operations, the
// timer and sync callbacks, the frame wait and the keyboard hook.
#include "shell/timing.h"

#include <atomic>

#include "platform/console/console.h"
#include "platform/sound/sound_library.h"
#include "platform/video/ptc.h"
#include "shell/globals.h"
#include "shell/sync.h"

uint8_t music_playing = 0;
uint8_t keyboard_handler_installed = 0;

namespace {
sound::Module* music_module = nullptr;
// Read by status_callback on the player thread while the main flow starts and stops the music.
std::atomic<sound::Playback*> music_handle{nullptr};
}  // namespace

bool sound_init(int show_menu) {
    sound::startup();
    sound::detect_device();
    if (show_menu != 0 && !sound::config_menu()) return false;
    sound::initialise();  // a device that fails shows up when the module loads
    return true;
}

bool music_load(const char* file_name) {
    if (music_playing) music_stop();
    music_module = sound::load_module(file_name);
    return music_module != nullptr;
}

bool music_play(uint32_t rate_millihertz) {
    if (music_playing) music_stop();
    if (!sound::set_timer_callbacks(rate_millihertz, tick_callback, status_callback))
        return false;
    music_handle = sound::play_module(music_module, 1);
    if (music_handle == nullptr) return false;
    if (!sound::set_sync_callback(music_handle, sync_callback)) return false;
    music_playing = 1;
    return true;
}

bool music_stop() {
    if (!music_playing) return true;
    if (!sound::set_sync_callback(music_handle, nullptr)) return false;
    if (!sound::stop_module(music_handle)) return false;
    sound::free_module(music_module);
    music_module = nullptr;
    music_handle = nullptr;
    if (!sound::remove_timer_callbacks()) return false;
    music_playing = 0;
    return true;
}

void sound_begin_close() { sound::begin_close(); }

bool sound_close() { return sound::close(); }

void tick_callback() { frame_ticks.fetch_add(1); }

void status_callback() {
    sound::PlayStatus status;
    sound::Playback* playback = music_handle;
    if (playback != nullptr && sound::get_play_status(playback, &status))
        music_position = status.position;
}

void sync_callback(uint32_t argument, uint32_t /*position*/, uint32_t /*row*/) {
    deliver_sync(static_cast<uint8_t>(argument));
}

// Sleeps in the sound layer until a tick comes (one wake-up a frame), or at
// most max_key_wait_ms, so the window's keys are looked at that often even
// while no tick comes. The window's events are read once a frame, before the
// wait: a tick that comes is drawn at once, and what happened meanwhile waits
// for the next frame's wait.
constexpr int max_key_wait_ms = 20;

void wait_frame() {
    const uint32_t seen = frame_ticks;
    for (;;) {
        video::pump_events();
        if (escape_pressed == 1 && quit_hook != nullptr) quit_hook();
        if (frame_ticks != seen) return;
        sound::wait_timer(max_key_wait_ms);
        if (frame_ticks != seen) return;
    }
}

void keyboard_handler(uint8_t scan_code) {
    if (scan_code == 1) escape_pressed = 1;
}

void install_keyboard_handler() {
    video::set_key_hook(keyboard_handler);
    console::hush_terminal();
    keyboard_handler_installed = 1;
}

void restore_keyboard_handler() {
    video::set_key_hook(nullptr);
    console::restore_terminal();
    keyboard_handler_installed = 0;
}
