// Surface glue: the failures of lock and update end the demo with their line.
#include "shell/screen.h"

#include "platform/sound/sound_library.h"
#include "platform/video/ptc.h"
#include "shell/fatal.h"
#include "shell/globals.h"

uint16_t* lock_surface() {
    void* pixels = surface->lock(1);
    if (pixels == nullptr) fatal_error("PTC", "No memory for surface", nullptr);
    return static_cast<uint16_t*>(pixels);
}

// The time the display took to present tells the sound layer how early to
// hand over ticks so that their pictures appear with their sound.
void update_surface() {
    if (surface->update() == 0) fatal_error("PTC", "Update failed", nullptr);
    sound::note_picture_latency(video::last_present_time());
}

void unlock_surface() { surface->unlock(); }
