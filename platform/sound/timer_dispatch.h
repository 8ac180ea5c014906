// One timer period as the demo sees it, shared by every backend: the timer
// callbacks, the synchronisation callback and the play status heard.
//
// Callbacks run on whichever thread drives the timer (the live player thread,
// or the caller of wait_timer offline). Installing or removing them waits for
// a running period to finish, so none runs after removal returns. Callbacks
// may call get_play_status but nothing else of the layer.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sound/player.h"
#include "platform/sound/sound_library.h"

namespace sound {

// One module plays at a time. Its handle is this record, which lives as long
// as the process: a callback that races music_stop reads a stopped record,
// never freed memory.
struct Playback {
    std::atomic<bool> active{false};
    std::atomic<SyncCallback> sync_callback{nullptr};
    // The status heard at the last timer period.
    std::atomic<uint32_t> position{0};
    std::atomic<uint32_t> pattern{0};
    std::atomic<uint32_t> row{0};
    std::atomic<uint32_t> sync_argument{0};
    std::atomic<uint32_t> loop_count{0};
};

Playback& the_playback();

// Marks the one playback as playing from the start, or stopped.
void begin_playback();
void end_playback();

// The two slots of a timer period, named for when each runs: before the
// player's work (syncs and status), and after it.
struct TimerCallbacks {
    TimerCallback before_player = nullptr;
    TimerCallback after_player = nullptr;
};

// set_timer_callbacks installs the callbacks here, then calls the backend's
// start_timer; remove_timer_callbacks clears them.
void clear_timer_callbacks();

// Each backend's own: the timer's periods run at this rate from now on (the
// callbacks are already installed; the rate is in range).
void start_timer(uint32_t rate_millihertz);

// Runs one timer period: before_player, then the player's work (the
// synchronisation commands heard in the period, in order, and the status now
// heard), then after_player.
void run_timer_period(const PeriodEvents& events);

}  // namespace sound
