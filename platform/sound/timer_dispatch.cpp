// Timer periods and the play status, common to every backend.
#include "platform/sound/timer_dispatch.h"

#include <mutex>

namespace sound {
namespace {

// The handle callers hold is this object's address, so a handle is checked by comparing pointers,
// without being dereferenced.
Playback playback;

// Held while a period runs and while callbacks change: no callback runs
// after the call that removes it has returned.
std::mutex period_mutex;
TimerCallbacks installed;

}  // namespace

Playback& the_playback() { return playback; }

void begin_playback() {
    std::lock_guard lock(period_mutex);
    playback.position = 0;
    playback.pattern = 0;
    playback.row = 0;
    playback.sync_argument = 0;
    playback.loop_count = 0;
    playback.active = true;
}

void end_playback() {
    std::lock_guard lock(period_mutex);
    playback.active = false;
    playback.sync_callback = nullptr;
}

// A rate outside the limits is refused before anything changes, so the callbacks installed earlier
// stay in place.
bool set_timer_callbacks(uint32_t rate_millihertz, TimerCallback before_player, TimerCallback after_player) {
    if (rate_millihertz < min_timer_rate_millihertz || rate_millihertz > max_timer_rate_millihertz) return false;
    {
        std::lock_guard lock(period_mutex);
        installed = {before_player, after_player};
    }
    // Called with the lock released: a period needs period_mutex, so one may run while the timer
    // is being started.
    start_timer(rate_millihertz);
    return true;
}

bool remove_timer_callbacks() {
    // The timer itself is not stopped; periods that still come find both slots empty and do the
    // player's part alone.
    clear_timer_callbacks();
    return true;
}

void clear_timer_callbacks() {
    std::lock_guard lock(period_mutex);
    installed = {};
}

void run_timer_period(const PeriodEvents& events) {
    std::lock_guard lock(period_mutex);
    if (installed.before_player) installed.before_player();

    if (playback.active && events.playing) {
        // The status is stored after the syncs, so a sync callback that asks get_play_status still
        // reads the previous period's values, while after_player reads this period's.
        const SyncCallback sync = playback.sync_callback;
        for (int i = 0; i < events.sync_count; ++i)
            if (sync) sync(events.syncs[i].argument, events.syncs[i].position, events.syncs[i].row);
        playback.position = events.status.position;
        playback.pattern = events.status.pattern;
        playback.row = events.status.row;
        playback.sync_argument = events.status.sync_argument;
        playback.loop_count = events.status.loop_count;
    }

    if (installed.after_player) installed.after_player();
}

bool set_sync_callback(Playback* handle, SyncCallback callback) {
    if (handle != &playback) return false;
    std::lock_guard lock(period_mutex);
    if (!playback.active) return false;
    playback.sync_callback = callback;
    return true;
}

// Takes no lock, because callbacks call this while run_timer_period holds period_mutex, which is
// not recursive: locking here would deadlock. The fields are separate atomics, so a reader on
// another thread may see some from one period and some from the next.
bool get_play_status(Playback* handle, PlayStatus* status) {
    if (handle != &playback || status == nullptr || !playback.active) return false;
    status->position = playback.position;
    status->pattern = playback.pattern;
    status->row = playback.row;
    status->sync_argument = playback.sync_argument;
    status->loop_count = playback.loop_count;
    return true;
}

}  // namespace sound
