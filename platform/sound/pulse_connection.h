// The end of a libpulse connection on its own threaded main loop: shared by
// our playback stream and the latency reports, which each run one.
#pragma once

#include <pulse/pulseaudio.h>

namespace sound {

// Disconnects `context` (if any) and stops and frees `loop`; both come back
// null. The caller has already let go, under the loop's lock, of whatever
// else it had on the connection. Not from the loop's own thread.
inline void end_pulse_connection(pa_threaded_mainloop*& loop, pa_context*& context) {
    pa_threaded_mainloop_lock(loop);
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    context = nullptr;
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

}  // namespace sound
