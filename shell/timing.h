// Frame timing and music synchronisation: the shell's glue over the sound
// library, the callbacks that keep the timing globals, the frame wait
// and the keyboard hook.
#pragma once

#include <cstdint>

// Sound glue; each returns true on success.
bool sound_init(int show_menu);            // show_menu != 0 shows the set-up menu first
bool music_load(const char* file_name);    // stops a playing module first
bool music_play(uint32_t rate_millihertz); // timer callbacks at that rate, module from position 0
bool music_stop();                         // true when nothing was playing
void sound_begin_close();  // the device's release started, to run beside the display's
bool sound_close();

extern uint8_t music_playing;              // 1 between music_play and music_stop
extern uint8_t keyboard_handler_installed; // 1 between install and restore

// Callbacks handed to the sound library (called on its timer/player thread).
void tick_callback();
void status_callback();
void sync_callback(uint32_t argument, uint32_t position, uint32_t row);

// Blocks until frame_ticks changes (at least one tick after the call);
// calls quit_hook when Escape was pressed. Called once per frame by every part.
void wait_frame();

// Keyboard hook for the show: Escape going down sets escape_pressed, every
// other key is swallowed.
void install_keyboard_handler();
void restore_keyboard_handler();
void keyboard_handler(uint8_t scan_code);  // scan code 1 is Escape going down
