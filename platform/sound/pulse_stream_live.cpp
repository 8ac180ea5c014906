// Our own PulseAudio playback stream: see pulse_stream.h.
#include "platform/sound/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/pulse_connection.h"

namespace sound {

// Plays 16-bit audio on a PulseAudio server through a connection with its own loop thread, pulling
// the samples from a caller's fill function. open() connects, finds the sink by its description if
// one is given, and leaves a connected stream that is held silent until start() fills the first
// request and lets it run. The state callbacks run on the loop's thread, record a failure in
// failed_ and wake whichever wait is sleeping in open(). The loop's lock guards what both threads
// share, and release() undoes a finished or half-finished open().
struct PulseStream::Impl {
    PulseStream* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Fill fill = nullptr;
    void* user = nullptr;
    std::size_t frame_bytes = 0;
    // Grows to the largest request seen and is then reused, so later requests of that size or less
    // allocate nothing.
    std::vector<int16_t> piece;  // what one request is filled into before it goes to the server

    // The sink looked up by description: its name, once found.
    const char* wanted_description = nullptr;
    std::string sink_name;
    bool sink_listed = false;

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_sink(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void on_write(pa_stream* stream, std::size_t bytes, void* self);

    bool wait_context_ready();
    bool find_sink(const char* description);
    bool wait_stream_ready();
    void release();
};

// Signals on every state change, good or bad, because wait_context_ready and find_sink sleep until
// signalled and then look at the state themselves.
void PulseStream::Impl::on_context_state(pa_context* context, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        impl->owner->failed_.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void PulseStream::Impl::on_stream_state(pa_stream* stream, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        impl->owner->failed_.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(impl->loop, 0);
}

// Called once for each sink and once more to end the list. A negative eol, which reports an error,
// ends it as well, so find_sink is not left waiting.
void PulseStream::Impl::on_sink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol != 0 || info == nullptr) {
        impl->sink_listed = true;
        pa_threaded_mainloop_signal(impl->loop, 0);
        return;
    }
    // The first sink with this exact description wins when several share it. The name is copied
    // because info is gone once the callback returns.
    if (impl->sink_name.empty() && info->description != nullptr && info->name != nullptr &&
        std::strcmp(info->description, impl->wanted_description) == 0)
        impl->sink_name = info->name;
}

// The server asks for `bytes`: the whole request is filled in one call, so
// each request is one step of the output's clock, then handed over (the
// library copies it).
void PulseStream::Impl::on_write(pa_stream* stream, std::size_t bytes, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // Only whole frames are written: with 4-byte stereo frames, a request of 4098 bytes gives 1024
    // frames, 2048 samples and 4096 bytes.
    const std::size_t frames = bytes / impl->frame_bytes;
    if (frames == 0) return;
    const std::size_t samples = frames * impl->frame_bytes / sizeof(int16_t);
    if (impl->piece.size() < samples) impl->piece.resize(samples);
    // fill must write every frame it is asked for, as piece still holds the samples of earlier
    // requests. It runs with the loop's lock held, so a slow fill holds up the whole connection.
    impl->fill(impl->user, impl->piece.data(), frames);
    pa_stream_write(stream, impl->piece.data(), frames * impl->frame_bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

// Under the loop's lock.
bool PulseStream::Impl::wait_context_ready() {
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        // The wait lets go of the lock while it sleeps, so the loop's thread can change the state,
        // and holds it again on return. The state is read anew each time round because a wake-up
        // may be for something else.
        pa_threaded_mainloop_wait(loop);
    }
}

// Under the loop's lock.
bool PulseStream::Impl::find_sink(const char* description) {
    wanted_description = description;
    sink_name.clear();
    sink_listed = false;
    pa_operation* listing = pa_context_get_sink_info_list(context, on_sink, this);
    if (listing == nullptr) return false;
    while (!sink_listed && pa_operation_get_state(listing) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(listing);
    wanted_description = nullptr;
    return !sink_name.empty();
}

// Under the loop's lock.
bool PulseStream::Impl::wait_stream_ready() {
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return true;
        // The context is checked as well, so that a lost connection ends the wait.
        if (!PA_STREAM_IS_GOOD(state) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return false;
        pa_threaded_mainloop_wait(loop);
    }
}

// Takes the lock itself, so open() lets go of it first. A null loop means nothing was set up.
void PulseStream::Impl::release() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
        // The callbacks go first, so that our own disconnect is not recorded as a failure and no
        // further fill is called for.
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    stream = nullptr;
    pa_threaded_mainloop_unlock(loop);
    end_pulse_connection(loop, context);
}

// The callbacks reach failed_ through this pointer, so the object must stay at its address while
// the stream is open.
PulseStream::PulseStream() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

PulseStream::~PulseStream() { close(); }

// True from the moment open() succeeds, before start(). A later failure leaves it true and shows
// in failed_ instead.
bool PulseStream::is_open() const { return impl_->stream != nullptr; }

// While this is held no callback runs, so fill is not called from the loop's thread. Without a
// loop there is nothing to hold.
void PulseStream::lock() {
    if (impl_->loop != nullptr) pa_threaded_mainloop_lock(impl_->loop);
}

void PulseStream::unlock() {
    if (impl_->loop != nullptr) pa_threaded_mainloop_unlock(impl_->loop);
}

bool PulseStream::open(const char* sink_description, const PulseStreamFormat& format, Fill fill, void* user) {
    close();
    Impl& d = *impl_;
    failed_ = false;
    target_frames_ = request_frames_ = 0;
    d.fill = fill;
    d.user = user;
    const pa_sample_spec sample_format{PA_SAMPLE_S16NE, static_cast<uint32_t>(format.sample_rate),
                              static_cast<uint8_t>(format.channels)};
    if (!pa_sample_spec_valid(&sample_format)) return false;
    d.frame_bytes = pa_frame_size(&sample_format);

    d.loop = pa_threaded_mainloop_new();
    if (d.loop == nullptr) return false;
    d.context = pa_context_new(pa_threaded_mainloop_get_api(d.loop), "zandrik");
    if (d.context == nullptr) {
        d.release();
        return false;
    }
    pa_context_set_state_callback(d.context, Impl::on_context_state, &d);
    // Taken before the thread starts, so no state change can slip in between a check and its wait.
    pa_threaded_mainloop_lock(d.loop);
    // With no server running, the connection fails rather than starting one.
    bool ready = pa_context_connect(d.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 pa_threaded_mainloop_start(d.loop) >= 0 && d.wait_context_ready();
    // A description that matches no sink fails the open; it does not fall back to the default
    // sink.
    if (ready && sink_description != nullptr) ready = d.find_sink(sink_description);
    if (ready) d.stream = pa_stream_new(d.context, "zandrik", &sample_format, nullptr);
    if (d.stream != nullptr) {
        // The server refills to target_ms in all, sink included, and asks
        // again once request_ms has played.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(format.target_ms) * 1000, &sample_format));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(format.request_ms) * 1000, &sample_format));
        attr.fragsize = static_cast<uint32_t>(-1);
        pa_stream_set_state_callback(d.stream, Impl::on_stream_state, &d);
        ready = pa_stream_connect_playback(d.stream, sink_description ? d.sink_name.c_str() : nullptr, &attr,
                                           static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                          PA_STREAM_START_CORKED),
                                           nullptr, nullptr) >= 0 &&
                d.wait_stream_ready();
        if (ready) {
            const pa_buffer_attr* granted = pa_stream_get_buffer_attr(d.stream);
            // The server may grant other sizes than those asked for, so the granted ones are
            // reported. In 4-byte frames, a tlength of 7680 bytes is 1920 frames, or 40 ms at
            // 48000 Hz.
            const uint32_t tlength = granted ? granted->tlength : attr.tlength;
            const uint32_t minreq = granted ? granted->minreq : attr.minreq;
            target_frames_ = static_cast<int>(tlength / d.frame_bytes);
            request_frames_ = static_cast<int>(minreq / d.frame_bytes);
        }
    } else {
        ready = false;
    }
    pa_threaded_mainloop_unlock(d.loop);
    if (!ready) d.release();
    return ready;
}

// What the server asked for while the stream was held is filled first; the
// write callback then takes every later request.
void PulseStream::start() {
    Impl& d = *impl_;
    if (d.stream == nullptr) return;
    pa_threaded_mainloop_lock(d.loop);
    if (pa_stream_get_state(d.stream) == PA_STREAM_READY) {
        // Set under the lock, so no request arrives between this and the first fill below.
        pa_stream_set_write_callback(d.stream, Impl::on_write, &d);
        const std::size_t asked = pa_stream_writable_size(d.stream);
        // A size of -1 reports an error, not room. This first fill runs on the caller's thread,
        // the later ones on the loop's.
        if (asked != static_cast<std::size_t>(-1) && asked > 0) Impl::on_write(d.stream, asked, &d);
        // Uncorked only after the fill, so that playback has audio to begin with. Dropping the
        // operation's reference does not cancel it.
        if (pa_operation* uncork = pa_stream_cork(d.stream, 0, nullptr, nullptr)) pa_operation_unref(uncork);
    }
    pa_threaded_mainloop_unlock(d.loop);
}

void PulseStream::close() { impl_->release(); }

}  // namespace sound
