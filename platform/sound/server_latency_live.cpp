// Our stream's latency as the PulseAudio server reports it: see server_latency.h.
#include "platform/sound/server_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/sound/pulse_connection.h"

namespace sound {

struct ServerLatency::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* timer = nullptr;
    std::function<uint64_t()> written;
    pa_usec_t interval_usec = 0;
    const std::string pid = std::to_string(getpid());
    uint64_t written_when_asked = 0;
    pa_operation* asking = nullptr;  // the question out; the next waits for its answer

    std::mutex mutex;  // the reading, between the loop's thread and the heard clock
    bool fresh = false;
    ServerLatencyReading newest;

    static void on_state(pa_context* context, void* self);
    static void on_timer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_stream(pa_context* context, const pa_sink_input_info* info, int eol, void* self);
    void ask();
    void release();
};

void ServerLatency::Impl::on_state(pa_context* context, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && impl->timer == nullptr)
        impl->timer = pa_context_rttime_new(context, pa_rtclock_now() + impl->interval_usec, on_timer, impl);
    if (state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        pa_threaded_mainloop_signal(impl->loop, 0);
}

void ServerLatency::Impl::on_timer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->ask();
    pa_context_rttime_restart(impl->context, event, pa_rtclock_now() + impl->interval_usec);
}

void ServerLatency::Impl::ask() {
    if (asking != nullptr) {
        if (pa_operation_get_state(asking) == PA_OPERATION_RUNNING) return;
        pa_operation_unref(asking);  // answered, or cancelled with the connection
        asking = nullptr;
    }
    written_when_asked = written();
    asking = pa_context_get_sink_input_info_list(context, on_stream, this);
}

// The server lists every stream it plays; ours is the one whose client runs
// in this process. Its latency is the audio queued for it in the server plus
// the device's buffer: a frame handed over now is heard that much later.
void ServerLatency::Impl::on_stream(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol != 0 || info == nullptr) return;  // the list is over: the next question may go
    const char* owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (owner == nullptr || impl->pid != owner || info->corked) return;
    const uint64_t written = impl->written();
    // A block handed over while the server answered leaves the figure
    // unclear by that block.
    if (written != impl->written_when_asked) return;
    std::lock_guard lock(impl->mutex);
    impl->newest = {std::chrono::steady_clock::now(), written,
                    static_cast<double>(info->buffer_usec + info->sink_usec) * 1e-6};
    impl->fresh = true;
}

void ServerLatency::Impl::release() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop)->time_free(timer);
    timer = nullptr;
    if (asking != nullptr) {
        if (pa_operation_get_state(asking) == PA_OPERATION_RUNNING) pa_operation_cancel(asking);
        pa_operation_unref(asking);
    }
    asking = nullptr;
    pa_threaded_mainloop_unlock(loop);
    end_pulse_connection(loop, context);
}

ServerLatency::ServerLatency() : impl_(std::make_unique<Impl>()) {}

ServerLatency::~ServerLatency() { stop(); }

bool ServerLatency::start(std::function<uint64_t()> written, std::chrono::milliseconds interval) {
    stop();
    Impl& d = *impl_;
    d.written = std::move(written);
    d.interval_usec = static_cast<pa_usec_t>(interval.count()) * 1000;
    d.fresh = false;
    d.loop = pa_threaded_mainloop_new();
    if (d.loop == nullptr) return false;
    d.context = pa_context_new(pa_threaded_mainloop_get_api(d.loop), "zandrik heard clock");
    if (d.context == nullptr) {
        d.release();
        return false;
    }
    pa_context_set_state_callback(d.context, Impl::on_state, &d);
    pa_threaded_mainloop_lock(d.loop);
    bool ready = pa_context_connect(d.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 pa_threaded_mainloop_start(d.loop) >= 0;
    while (ready) {
        const pa_context_state_t state = pa_context_get_state(d.context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(d.loop);
    }
    pa_threaded_mainloop_unlock(d.loop);
    if (!ready) d.release();
    return ready;
}

void ServerLatency::stop() { impl_->release(); }

bool ServerLatency::take_newest(ServerLatencyReading& reading) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->fresh) return false;
    reading = impl_->newest;
    impl_->fresh = false;
    return true;
}

}  // namespace sound

// In the sanitizer build: when the server dies while a question is out,
// libpulse keeps that question's record (88 bytes) to the end, a leak of the
// library's, not ours, that LeakSanitizer would report at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
