// The controller's work in the background, natively: the song renders on a
// thread of its own, and a second thread takes the show's checkpoints ahead
// of the view in short slices, each under the controller's lock. Callers of
// the controller take the same lock for each of their calls. (A browser does
// the same slices from its idle time instead.)
#pragma once

#include <atomic>
#include <thread>

#include "show/controller.h"

namespace viewer {

struct BackgroundWork {
    std::thread song;
    std::thread checkpoints;
    std::atomic<bool> stop{false};
};

constexpr int frames_per_slice = 4;  // the lock is held for this many frames at a time

// The song's thread, which begins the song's render first (begin_song):
// from open_song on.
void start_song_work(ShowController& show, BackgroundWork& work);
// The checkpoints' thread, once every part is inited; the controller is
// then used only under show.lock until stop_background_work.
void start_checkpoint_work(ShowController& show, BackgroundWork& work);
// Both, after open_show.
void start_background_work(ShowController& show, BackgroundWork& work);
// Stops both and waits for them; what they finished stays.
void stop_background_work(BackgroundWork& work);

}  // namespace viewer
