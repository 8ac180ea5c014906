// A playback stream of our own on the PulseAudio server, for when SDL's
// audio driver would be PulseAudio anyway. SDL's backend wakes at every
// small request of the server; this stream asks the server for audio in
// pieces of about request_ms, with about target_ms queued in all, so the
// process wakes a few dozen times a second. The stream runs on a libpulse
// threaded main loop; the server's requests call `fill` on that loop's
// thread, which hands back exactly the frames asked for (silence where it
// has none).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sound {

struct PulseStreamFormat {
    int sample_rate = 44100;
    int channels = 2;
    int target_ms = 100;  // queued in the server in all (its own latency and the sink's)
    int request_ms = 25;  // the smallest piece the server asks for
};

class PulseStream {
public:
    // Fills `frames` interleaved 16-bit frames at `out`; runs on the loop's thread.
    using Fill = void (*)(void* user, int16_t* out, std::size_t frames);

    PulseStream();
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects to the default server and sets up a stream into the sink
    // whose description is `sink_description` (the names SDL lists for
    // PulseAudio outputs), or the server's default sink for null; it is held
    // until start(). False when there is no server, no such sink, or the
    // stream is refused.
    bool open(const char* sink_description, const PulseStreamFormat& format, Fill fill, void* user);
    // From now on the server's requests call `fill` (the first at once,
    // for the whole queue) and the stream plays.
    void start();
    // Disconnects at once, dropping what the server still holds: no drain.
    // No `fill` runs afterwards.
    void close();
    bool is_open() const;

    // The connection or the stream has failed (the server went away).
    bool failed() const { return failed_.load(std::memory_order_acquire); }

    // The buffer the server granted, in frames: what it keeps queued, and
    // the smallest piece it asks for.
    int target_frames() const { return target_frames_; }
    int request_frames() const { return request_frames_; }

    // While locked, no `fill` runs (the loop's lock; not from inside `fill`).
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> failed_{false};
    int target_frames_ = 0;
    int request_frames_ = 0;
};

}  // namespace sound
