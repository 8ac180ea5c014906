// The two background threads of the seekable show.
#include "show/background.h"

#include <mutex>

namespace viewer {

void start_song_work(ShowController& show, BackgroundWork& work) {
    work.stop = false;
    // Set before the thread exists, so song_period already waits for periods instead of rendering
    // them in line beside it.
    show.song_on_thread = true;
    work.song = std::thread([&show, &work] {
        begin_song(show);
        // Asks for 70 periods a call, one second of song; stop is looked at between calls.
        while (!work.stop && show.song.render_periods(frames_per_second)) {
        }
    });
}

void start_background_work(ShowController& show, BackgroundWork& work) {
    // Goes first because it clears stop, which start_checkpoint_work only reads.
    start_song_work(show, work);
    start_checkpoint_work(show, work);
}

void start_checkpoint_work(ShowController& show, BackgroundWork& work) {
    work.checkpoints = std::thread([&show, &work] {
        for (bool more = true; more && !work.stop;) {
            {
                // Released at the block's end, before the yield and the wait below.
                std::lock_guard hold(show.lock);
                more = work_ahead(show, frames_per_slice);
            }
            std::this_thread::yield();
            while (show.waiting_for_lock.load() > 0 && !work.stop) std::this_thread::yield();
        }
    });
}

void stop_background_work(BackgroundWork& work) {
    work.stop = true;
    // Joining a thread that was never started would throw.
    if (work.checkpoints.joinable()) work.checkpoints.join();
    if (work.song.joinable()) work.song.join();
}

}  // namespace viewer
