// The globals the whole demo shares: the timing values the sound callbacks
// write 70 times a second, the Escape flag, and the display objects the shell
// owns. The callbacks run on the player thread, so every timing value is an
// atomic of its width: one store, seen whole by the frame loop. The waiting
// synchronisation command is kept apart, in shell/sync.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class PTC;
class Surface;

extern std::atomic<uint32_t> frame_ticks;     // ticks of 1/70 s; parts reset it at their start
extern std::atomic<uint32_t> music_position;  // song position now being heard (order index)
extern std::atomic<uint8_t> escape_pressed;   // Escape went down during the show; never reset

extern PTC* display;                 // the display object, set before the parts load
extern uint8_t display_is_open;      // 1 from surface creation until the display is closed
extern Surface* surface;             // the 320x200 RGB565 surface every part draws into
extern void (*quit_hook)();          // called by wait_frame on Escape; null until the show starts
extern void (*stop_work_hook)();     // stops the show's own threads before any teardown; null when none

// Raw bytes of one archive entry while it is decoded. Allocated before main
// runs and never freed; larger than four times the largest entry.
constexpr std::size_t scratch_buffer_size = 308096;
extern uint8_t* scratch_buffer;

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_pixels = screen_width * screen_height;
