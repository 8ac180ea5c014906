// A playback stream of our own on the PulseAudio server, for when SDL's
// audio driver would be PulseAudio anyway. SDL's backend wakes at every
// small request of the server; this stream asks the server for audio in
// pieces of a quarter of its queue, so the process wakes a few dozen times
// a second. The stream runs on a libpulse threaded main loop; the server's
// requests call `fill` on that loop's thread, which hands back exactly the
// frames asked for (silence where it has none).
//
// The stream is also the heard clock: libpulse keeps the server's reports of
// the stream's timing coming by itself, in order with the stream's own
// writes, so played() says which frame is at the speaker now, the server's
// queue and the sink's latency counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sound {

// How much the stream asks to have queued in the server in all (its own
// queue and the sink's): deep enough to ride out a busy machine, at no cost
// to sync since the clock counts it. The user's PULSE_LATENCY_MSEC, where
// set, takes its place.
constexpr int pulse_queue_ms = 100;
constexpr int pulse_request_parts = 4;       // the server asks for a quarter of the queue at a time,
constexpr int pulse_shortest_request_ms = 5;  // but no less than this
// How often played() asks the server for a report of the stream beyond the
// ones libpulse asks for itself (those thin out to one in one and a half
// seconds): often enough that reports fall at every point of a graph cycle.
constexpr auto pulse_report_interval = std::chrono::milliseconds(10);

// The queue asked for: PULSE_LATENCY_MSEC where it holds a whole number of
// milliseconds from 1 to 10000 (as libpulse itself reads it), else pulse_queue_ms.
int pulse_queue_ms_wanted();

// The heard position each of the server's latest reports of a playing stream
// states, as a line at the nominal rate: `line` is the stated position (in
// frames) less the frames the nominal rate gives from a fixed moment to the
// report's, so reports that agree give the same line.
//
// A server that moves its figures a whole graph cycle at a time (PipeWire:
// the read index steps by one cycle's piece, taken as the cycle begins, and
// the sink's latency leaves that piece out) over-states the position by the
// part of the cycle the piece has still to play: most just after a step, not
// at all just before the next. Its lowest lines are the true ones. A server
// whose figures move with the sound (PulseAudio counts the sink's latency at
// the report's moment) gives lines that agree but for the odd late one, a
// little low. So the clock follows one of the lowest recent lines, not the
// lowest: a low rank, above the stray ones, below the over-stated ones.
class ReportLines {
public:
    static constexpr int capacity = 32;  // about a third of a second of reports asked every 10 ms
    static constexpr int rank = 3;       // the fourth lowest of a full table

    void clear() { count_ = 0; }
    void note(double line);
    bool empty() const { return count_ == 0; }
    // The line the clock follows; only when not empty.
    double truest() const;

private:
    double lines_[capacity] = {};
    int count_ = 0;
    int next_ = 0;  // where the next line goes once the table is full: the oldest
};

class PulseStream {
public:
    // Fills `frames` interleaved 16-bit frames at `out`; runs on the loop's thread.
    using Fill = void (*)(void* user, int16_t* out, std::size_t frames);

    PulseStream();
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // The descriptions of the default server's sinks, in its order (the names
    // SDL lists for PulseAudio outputs); empty when no server answers.
    static std::vector<std::string> sink_descriptions();

    // Connects to the default server and sets up a stream into the sink
    // whose description is `sink_description`, or the server's default sink
    // for null; it is held until start(). False when there is no server, no
    // such sink, or the stream is refused.
    bool open(const char* sink_description, int sample_rate, int channels, Fill fill, void* user);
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

    // Stream frames heard at `at` (the moment of asking), counted from the
    // first frame the stream handed over, silence included; false while the
    // stream has no timing yet. Asks the server for a fresh report at most
    // every pulse_report_interval. Not from inside `fill`.
    bool played(double& frames, std::chrono::steady_clock::time_point& at);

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
