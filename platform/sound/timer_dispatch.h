// One timer period as the demo sees it, shared by both backends: the timer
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

// The three slots of a timer period, named for when each runs: two before
// the player's work (syncs and status), one after it.
struct TimerCallbacks {
    TimerCallback before_player_first = nullptr;
    TimerCallback before_player_second = nullptr;
    TimerCallback after_player = nullptr;
};

void install_timer_callbacks(const TimerCallbacks& callbacks);
void clear_timer_callbacks();
bool timer_callbacks_installed();

// Runs one timer period: before_player_first and before_player_second, then
// the player's work (the synchronisation commands heard in the period, in
// order, and the status now heard), then after_player.
void run_timer_period(const PeriodEvents& events);

}  // namespace sound
