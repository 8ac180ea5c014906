// Surface glue for the parts' run functions: lock once before the frame loop,
// update once per frame after wait_frame, unlock after the loop.
#pragma once

#include <cstdint>

#include "shell/globals.h"
#include "shell/timing.h"

uint16_t* lock_surface();   // pixel (0,0) of 320x200 RGB565, 640-byte rows; "No memory for surface" on failure
void update_surface();      // shows the whole surface; "Update failed" on failure
// The same for a frame drawn elsewhere and copied into the surface: whether
// it shows a cue of the music is told, not counted from the syncs taken.
void present_surface(bool shows_cue);
void unlock_surface();

// The frame loop of every part: draw into the surface, wait for the next
// tick, show the frame; again while keep_going() holds. Escape leaves from
// inside wait_frame, through quit_hook.
template <class Draw, class KeepGoing>
void run_frames(Draw&& draw, KeepGoing&& keep_going) {
    do {
        draw();
        wait_frame();
        update_surface();
    } while (keep_going());
}

// The usual loop: frames until the music reaches end_position.
template <class Draw>
void run_frames_until(uint32_t end_position, Draw&& draw) {
    run_frames(draw, [end_position] { return music_position < end_position; });
}
