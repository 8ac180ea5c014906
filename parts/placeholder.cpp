/*
 * Repaints the locked screen in one colour, at least once, until the callback rejects the song
 * position.
 */
#include "parts/placeholder.h"

#include <algorithm>

#include "shell/globals.h"
#include "shell/screen.h"
#include "shell/timing.h"

void run_placeholder(bool (*keep_running)(uint32_t position), uint16_t colour) {
    uint16_t* screen = lock_surface();
    do {
        std::fill(screen, screen + screen_pixels, colour);
        // Pending syncs are dropped, as nothing here acts on them.
        if (sync_flag) sync_flag = 0;
        wait_frame();
        update_surface();
    } while (keep_running(music_position));
    unlock_surface();
}
