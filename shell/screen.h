// Surface glue for the parts' run functions: lock once before the frame loop,
// update once per frame after wait_frame, unlock after the loop.
#pragma once

#include <cstdint>

uint16_t* lock_surface();   // pixel (0,0) of 320x200 RGB565, 640-byte rows; "No memory for surface" on failure
void update_surface();      // shows the whole surface; "Update failed" on failure
void unlock_surface();
