// Surface glue: the failures of lock and update end the demo with their line.
#include "shell/screen.h"

#include "platform/sound/sound_library.h"
#include "platform/video/ptc.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/sync.h"

uint16_t* lock_surface() {
    void* pixels = surface->lock(1);
    if (pixels == nullptr) fatal_error("PTC", "No memory for surface", nullptr);
    return static_cast<uint16_t*>(pixels);
}

// A frame that took a sync shows the music's cue: the display presents it
// without waiting for a refresh of its own. The time the display took to
// present tells the sound layer how early to hand over ticks so that their
// pictures appear with their sound.
void update_surface() {
    static uint32_t syncs_shown = 0;
    const bool shows_cue = syncs_taken() != syncs_shown;
    syncs_shown = syncs_taken();
    present_surface(shows_cue);
}

void present_surface(bool shows_cue) {
    if (shows_cue) video::present_next_at_once();
    if (surface->update() == 0) fatal_error("PTC", "Update failed", nullptr);
    sound::note_picture_latency(video::last_present_time());
}

void unlock_surface() { surface->unlock(); }
