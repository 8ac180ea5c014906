// Storage of the shared globals, and the scratch buffer allocated before main.
#include "shell/globals.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Holds the state shared across the demo; everything but the scratch buffer is
// constant-initialised, so it is valid before any start-up code runs.
std::atomic<uint32_t> frame_ticks{0};
std::atomic<uint32_t> music_position{0};
std::atomic<uint8_t> escape_pressed{0};

PTC* display = nullptr;
uint8_t display_is_open = 0;
Surface* surface = nullptr;
void (*quit_hook)() = nullptr;
void (*stop_work_hook)() = nullptr;

namespace {

uint8_t* allocate_scratch_buffer() {
    auto* buffer = new (std::nothrow) uint8_t[scratch_buffer_size];
    if (buffer == nullptr) {
        // Plain fputs, since this runs before main can install the report seam.
        std::fputs("Error(MEMORY): Could not allocate the scratch buffer\r\n", stdout);
        std::exit(1);
    }
    return buffer;
}

}  // namespace

// Other files' static initialisers may run earlier and would still see null here.
uint8_t* scratch_buffer = allocate_scratch_buffer();
