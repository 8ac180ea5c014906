// Our own PulseAudio playback stream and its clock: see pulse_stream.h.
#include "platform/sound/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace sound {
namespace {

constexpr int longest_queue_ms = 10000;
constexpr const char* latency_variable = "PULSE_LATENCY_MSEC";

// libpulse puts its own reading of PULSE_LATENCY_MSEC in place of a
// stream's buffer attributes when the stream connects (and again at every
// pa_stream_set_buffer_attr), the piece size included: left to the server,
// which then asks for 20 ms at a time whatever the queue. No call passes
// the attributes by it. The stream has read the setting into its queue
// already, so for the one call that connects it the variable says 0, which
// libpulse passes over, and then says again what the user set.
//
// Other threads may read the environment meanwhile (libpulse's and SDL's
// own): the variable is only ever overwritten, never removed and added,
// which swaps one entry of the environment for another and leaves its
// table where it is, so a concurrent getenv reads either value, whole.
class LatencySettingPassedOver {
public:
    LatencySettingPassedOver() {
        if (const char* set = std::getenv(latency_variable)) {
            saved_ = set;
            setenv(latency_variable, "0", 1);
        }
    }
    ~LatencySettingPassedOver() {
        if (saved_) setenv(latency_variable, saved_->c_str(), 1);
    }
    LatencySettingPassedOver(const LatencySettingPassedOver&) = delete;
    LatencySettingPassedOver& operator=(const LatencySettingPassedOver&) = delete;

private:
    std::optional<std::string> saved_;
};

uint32_t bytes_of_ms(int ms, const pa_sample_spec& format) {
    return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &format));
}

}  // namespace

int pulse_queue_ms_wanted() {
    const char* set = std::getenv(latency_variable);
    if (set == nullptr) return pulse_queue_ms;
    char* end = nullptr;
    const long ms = std::strtol(set, &end, 10);
    return end != set && *end == '\0' && ms > 0 && ms <= longest_queue_ms ? static_cast<int>(ms) : pulse_queue_ms;
}

void ReportLines::note(double line) {
    if (count_ < capacity) {
        lines_[count_++] = line;
        return;
    }
    lines_[next_] = line;
    next_ = (next_ + 1) % capacity;
}

// The rank scales with a table not yet full, so the first few reports give
// their lowest.
double ReportLines::truest() const {
    double sorted[capacity];
    std::copy(lines_, lines_ + count_, sorted);
    const int at = rank * (count_ - 1) / (capacity - 1);
    std::nth_element(sorted, sorted + at, sorted + count_);
    return sorted[at];
}

struct PulseStream::Impl {
    PulseStream* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Fill fill = nullptr;
    void* user = nullptr;
    std::size_t frame_bytes = 0;
    int sample_rate = 0;
    // Grows to the largest request seen and is then reused, so later requests of that size or less
    // allocate nothing.
    std::vector<int16_t> piece;  // what one request is filled into before it goes to the server

    // The heard clock's reports, under the loop's lock: their lines, counted
    // from `epoch`; the last one noted, told by its read index and moment;
    // and the report asked for, while one is out.
    ReportLines lines;
    std::chrono::steady_clock::time_point epoch;
    int64_t noted_read_index = -1;
    timeval noted_timestamp{};
    bool asking = false;
    std::chrono::steady_clock::time_point asked_at;

    // The server's sinks as (name, description), once listed.
    std::vector<std::pair<std::string, std::string>> sinks;
    bool sinks_listed = false;

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_sink(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void on_write(pa_stream* stream, std::size_t bytes, void* self);
    static void on_report(pa_stream* stream, int success, void* self);

    bool connect();
    bool list_sinks();
    bool find_sink(const char* description, std::string& name);
    bool connect_stream(const char* sink_name, const pa_sample_spec& format);
    bool wait_stream_ready();
    void release();
};

void PulseStream::Impl::on_context_state(pa_context* context, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && impl->owner != nullptr)
        impl->owner->failed_.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void PulseStream::Impl::on_stream_state(pa_stream* stream, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && impl->owner != nullptr)
        impl->owner->failed_.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void PulseStream::Impl::on_sink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol != 0 || info == nullptr) {
        impl->sinks_listed = true;
        pa_threaded_mainloop_signal(impl->loop, 0);
        return;
    }
    if (info->name != nullptr && info->description != nullptr) impl->sinks.emplace_back(info->name, info->description);
}

// The server asks for `bytes`: the whole request is filled in one call, so
// each request is one step of the output, then handed over (the library
// copies it).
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

void PulseStream::Impl::on_report(pa_stream*, int, void* self) { static_cast<Impl*>(self)->asking = false; }

// A connection to the default server on a loop of its own; the lock is let
// go on return. False (with whatever was made left for release) when no
// server answers.
bool PulseStream::Impl::connect() {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "zandrik");
    if (context == nullptr) return false;
    pa_context_set_state_callback(context, on_context_state, this);
    pa_threaded_mainloop_lock(loop);
    bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 pa_threaded_mainloop_start(loop) >= 0;
    while (ready) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    return ready;
}

// Under the loop's lock.
bool PulseStream::Impl::list_sinks() {
    sinks.clear();
    sinks_listed = false;
    pa_operation* listing = pa_context_get_sink_info_list(context, on_sink, this);
    if (listing == nullptr) return false;
    while (!sinks_listed && pa_operation_get_state(listing) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(listing);
    return sinks_listed;
}

// Under the loop's lock: the name the server knows the sink of that
// description by; false when it has none.
bool PulseStream::Impl::find_sink(const char* description, std::string& name) {
    if (!list_sinks()) return false;
    const auto named =
        std::find_if(sinks.begin(), sinks.end(), [&](const auto& sink) { return sink.second == description; });
    if (named == sinks.end()) return false;
    name = named->first;
    return true;
}

// Under the loop's lock. The server refills to the queue asked for, sink
// included, and asks again once a quarter of it has played; libpulse keeps
// the stream's timing itself.
bool PulseStream::Impl::connect_stream(const char* sink_name, const pa_sample_spec& format) {
    stream = pa_stream_new(context, "zandrik", &format, nullptr);
    if (stream == nullptr) return false;
    const int queue_ms = pulse_queue_ms_wanted();
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes_of_ms(queue_ms, format);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = bytes_of_ms(std::max(pulse_shortest_request_ms, queue_ms / pulse_request_parts), format);
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_stream_set_state_callback(stream, on_stream_state, this);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    {
        LatencySettingPassedOver passed_over;
        if (pa_stream_connect_playback(stream, sink_name, &attr, flags, nullptr, nullptr) < 0) return false;
    }
    if (!wait_stream_ready()) return false;
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
    owner->target_frames_ = static_cast<int>((granted ? granted->tlength : attr.tlength) / frame_bytes);
    owner->request_frames_ = static_cast<int>((granted ? granted->minreq : attr.minreq) / frame_bytes);
    return true;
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

// Ends the stream, the connection and the loop; not from the loop's thread.
void PulseStream::Impl::release() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    stream = nullptr;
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

std::vector<std::string> PulseStream::sink_descriptions() {
    Impl d;
    std::vector<std::string> descriptions;
    if (d.connect()) {
        pa_threaded_mainloop_lock(d.loop);
        if (d.list_sinks())
            for (const auto& sink : d.sinks) descriptions.push_back(sink.second);
        pa_threaded_mainloop_unlock(d.loop);
    }
    d.release();
    return descriptions;
}

bool PulseStream::open(const char* sink_description, int sample_rate, int channels, Fill fill, void* user) {
    close();
    Impl& d = *impl_;
    failed_ = false;
    target_frames_ = request_frames_ = 0;
    d.fill = fill;
    d.user = user;
    d.sample_rate = sample_rate;
    d.lines.clear();
    d.epoch = std::chrono::steady_clock::now();
    d.noted_read_index = -1;
    d.asking = false;
    d.asked_at = d.epoch;
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<uint32_t>(sample_rate), static_cast<uint8_t>(channels)};
    if (!pa_sample_spec_valid(&format)) return false;
    d.frame_bytes = pa_frame_size(&format);
    bool ready = d.connect();
    if (ready) {
        pa_threaded_mainloop_lock(d.loop);
        std::string sink_name;
        ready = (sink_description == nullptr || d.find_sink(sink_description, sink_name)) &&
                d.connect_stream(sink_description ? sink_name.c_str() : nullptr, format);
        pa_threaded_mainloop_unlock(d.loop);
    }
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

// The frame at the speaker: the server's reports of our stream (how far it
// has read, less what the sink still holds, at the report's moment), each
// carried on at the nominal rate while it says the stream plays, and of the
// latest reports' lines the one ReportLines picks. libpulse asks for reports
// by itself, in order with the stream's writes, but further apart as the
// stream plays steadily (up to 1.5 s); this asks for one every
// pulse_report_interval besides. Its own interpolation (pa_stream_get_time) is not used: it starts
// running when the stream is uncorked, and where the server then holds the
// stream back (one that has just started may, for a second or two) it runs
// ahead of what plays and stands, never going back, until the sound has
// caught up with it.
bool PulseStream::played(double& frames, std::chrono::steady_clock::time_point& at) {
    Impl& d = *impl_;
    if (d.loop == nullptr) return false;
    pa_threaded_mainloop_lock(d.loop);
    const bool ready = d.stream != nullptr && pa_stream_get_state(d.stream) == PA_STREAM_READY;
    const pa_timing_info* report = ready ? pa_stream_get_timing_info(d.stream) : nullptr;
    const bool known = report != nullptr && !report->read_index_corrupt && report->read_index >= 0;
    pa_usec_t usec = 0;
    if (known) {
        usec = pa_bytes_to_usec(static_cast<uint64_t>(report->read_index), pa_stream_get_sample_spec(d.stream));
        usec = usec > report->sink_usec ? usec - report->sink_usec : 0;
        if (report->playing) usec += pa_timeval_age(&report->timestamp);
    }
    at = std::chrono::steady_clock::now();
    if (known) frames = static_cast<double>(usec) * 1e-6 * d.sample_rate;
    if (known && report->playing) {
        const double since_epoch = std::chrono::duration<double>(at - d.epoch).count() * d.sample_rate;
        const bool fresh = report->read_index != d.noted_read_index ||
                           report->timestamp.tv_sec != d.noted_timestamp.tv_sec ||
                           report->timestamp.tv_usec != d.noted_timestamp.tv_usec;
        if (fresh) {
            d.lines.note(frames - since_epoch);
            d.noted_read_index = report->read_index;
            d.noted_timestamp = report->timestamp;
        }
        frames = d.lines.truest() + since_epoch;
    } else {
        // Held or drained: the position stands, and the lines start again
        // when it moves.
        d.lines.clear();
        d.noted_read_index = -1;
    }
    if (ready && !d.asking && at - d.asked_at >= pulse_report_interval) {
        if (pa_operation* asked = pa_stream_update_timing_info(d.stream, Impl::on_report, &d)) {
            pa_operation_unref(asked);
            d.asking = true;
            d.asked_at = at;
        }
    }
    pa_threaded_mainloop_unlock(d.loop);
    return known;
}

}  // namespace sound

// In the sanitizer build: when the server dies while a question is out (the
// stream's timing updates), libpulse keeps that question's record to the
// end, a leak of the library's, not ours, that LeakSanitizer would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
