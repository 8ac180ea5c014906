// The hand-over of the music's synchronisation commands from the sound
// callback to the part on screen. The flag and the value travel together in
// one atomic, so taking a sync reads and clears both in one step: a sync that
// arrives after the take waits for the next one instead of being cleared
// unseen. Several syncs before a take leave only the last value, one event.
#pragma once

#include <cstdint>

struct Sync {
    bool arrived = false;  // a sync came since the last take
    uint8_t value = 0;     // its argument, when it did
};

// Called by the sync callback on the player thread (offline: inside wait_frame).
void deliver_sync(uint8_t value);

// The waiting sync, if any, now no longer waiting.
Sync take_sync();

// Forgets a waiting sync; parts call it at their start.
void drop_sync();

// True while a sync waits to be taken.
bool sync_waiting();

// How many syncs have been taken so far: a frame that took one shows its effect.
uint32_t syncs_taken();
