// An audio output fed from a ring buffer, and the one clock of what has been
// heard. The player thread writes rendered audio in; the device takes it out
// a piece at a time: our own PulseAudio stream where SDL's driver is
// PulseAudio (pulse_stream.h), an SDL audio device otherwise. A device
// takes every frame it asks for; where the ring holds too little, silence
// fills the rest, so the device's frames and the written stream's part by
// those gaps (StreamGaps), and the clock counts the stream's.
//
// The heard clock:
// - on our PulseAudio stream, libpulse's own timing of the stream: the frame
//   at the speaker now, the server's queue and the sink's latency counted;
// - on an SDL device, which does not say what it has played, the system's
//   steady clock from the first piece the device took, at the pace the
//   device takes its pieces (device_pace.h; the nominal rate for its first
//   seconds): the device's own latency is not counted (SDL's dummy and disk
//   drivers keep no time of their own);
// - without a device (none opened, or it failed, or was dropped), the
//   system's steady clock going on from what was heard; the pieces a device
//   that failed may go on taking (SDL keeps calling for a lost device) no
//   longer count.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/device_pace.h"
#include "platform/sound/pulse_stream.h"

namespace sound {

using SteadyTime = std::chrono::steady_clock::time_point;

// The player renders up to ring_target_ms ahead of what the device has
// taken, and is woken as soon as less than ring_low_water_ms is left (the
// device may take several pieces at once). Long bursts: a thread that wakes
// from sleep runs its first stretch of work slowly (cold caches), so a few
// long bursts a second cost less than many short ones.
constexpr int ring_target_ms = 250;
constexpr int ring_low_water_ms = 60;

// Where the device's frames (silence included) and the written stream's
// part: each gap is silence the device played where the stream had nothing
// yet. Positions in frames; a gap directly after another joins it.
class StreamGaps {
public:
    void clear();
    // The device took `frames` from device position `device_from`, of which
    // the first `written` came from the stream and the rest was silence.
    void took(uint64_t device_from, uint64_t frames, uint64_t written);
    // The stream position playing at device position `device`.
    double stream_position(double device) const;
    // The device position where stream position `stream` plays.
    double device_position(double stream) const;
    // Gaps wholly before device position `device` are counted once for all.
    void forget_before(double device);

private:
    struct Gap {
        uint64_t device_from;
        uint64_t frames;
    };
    static constexpr int capacity = 16;  // more gaps not yet heard: the oldest is counted as past
    Gap gaps_[capacity];
    int count_ = 0;
    uint64_t past_frames_ = 0;  // the frames of gaps no longer held, all before any held
    void drop_oldest();
};

class AudioOutput {
public:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { close(); }

    // The outputs SDL's driver offers by name: the PulseAudio server's sinks
    // by description where the driver is PulseAudio, else SDL's own list.
    static std::vector<std::string> device_names();

    // Opens the output called `device_name` (null: the driver's default) for
    // 16-bit audio at `sample_rate` with `channels` channels, SDL (or the
    // sound server) converting to whatever the device wants. The clock
    // starts at 0. `wake` is notified at the first piece taken and whenever
    // the device finds too little audio. False when the output does not open.
    bool open(const char* device_name, int sample_rate, int channels, std::condition_variable* wake);
    // Quick: what the server still holds is dropped, not drained. The clock
    // is back at 0, standing until follow_system_clock or the next open.
    void close();
    bool is_open() const { return device_ != 0 || native_; }
    const std::string& name() const { return name_; }

    // The piece the device takes at a time, in frames.
    int block_frames() const { return block_frames_; }
    // What the server keeps queued for our PulseAudio stream, in frames (0 on SDL).
    int server_queue_frames() const { return native_ ? native_stream_.target_frames() : 0; }

    // Drops what was queued and the device has not taken yet; returns the
    // stream position the device takes next, where new audio now goes.
    // With `fade_frames`, that many of the queued frames stay, faded out, so
    // the sound is not cut off with a click; new audio goes after them.
    uint64_t discard_unplayed(std::size_t fade_frames = 0);

    // Stream frames the device has taken so far.
    uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

    // Queues interleaved frames; what does not fit in the ring is dropped.
    void write(const int16_t* samples, std::size_t frames);

    // Frames of the stream heard by `now`; never goes back.
    uint64_t heard(SteadyTime now);
    // When `frame` will be heard if the device keeps its pace.
    SteadyTime time_heard(uint64_t frame, SteadyTime now);
    // The device stopped, or has not asked for audio for far longer than a piece.
    bool failed(SteadyTime now);
    // From now on the system's steady clock keeps time, going on from what
    // was heard, at the open device's rate, or at `sample_rate` (the show's)
    // when none is open: for a device that failed or is dropped, and for "No
    // sound". What a device that is still open takes no longer counts.
    void follow_system_clock(SteadyTime now, int sample_rate);

private:
    static void SDLCALL fill_sdl(void* self, Uint8* stream, int length);
    static void fill_native(void* self, int16_t* out, std::size_t frames);
    // One call of SDL's or request of the server: `frames` taken into `out`.
    void fill(int16_t* out, std::size_t frames);
    void reset_clock();
    bool open_sdl(const char* device_name);
    bool take(int16_t* out, std::size_t frames);  // false when the ring held too little
    // Under clock_mutex_: the steady clock's line starts from device
    // position `device` at `now` at `rate` frames a second; the device
    // position it gives at `now`, false before it starts.
    void start_line(double device, SteadyTime now, double rate);
    bool line_position(SteadyTime now, double& device) const;
    void follow_pace(SteadyTime now);

    SDL_AudioDeviceID device_ = 0;
    PulseStream native_stream_;
    bool native_ = false;  // playing through native_stream_, not an SDL device
    std::string name_;
    int sample_rate_ = 44100;
    int channels_ = 0;
    int block_frames_ = 0;
    std::condition_variable* wake_ = nullptr;
    SteadyTime opened_at_;

    std::vector<int16_t> ring_;
    std::size_t ring_frames_ = 0;
    std::atomic<uint64_t> written_{0};  // frames put in, ever
    std::atomic<uint64_t> taken_{0};    // frames the device took, ever

    // Where the heard clock comes from (see the top of this file).
    enum class ClockSource {
        stream_timing,  // our PulseAudio stream's reports
        sdl_pieces,     // an SDL device: the steady clock from its first piece, its underruns counted
        steady,         // no device counts: the steady clock from where follow_system_clock left off
    };

    // The clock, between the device's thread and the clock's readers. Taken
    // after the PulseAudio loop's lock where both are held, never before it.
    std::mutex clock_mutex_;
    ClockSource source_ = ClockSource::steady;
    bool called_ = false;          // the device has taken a piece
    SteadyTime called_at_;         // when it took the last
    uint64_t device_handed_ = 0;   // device frames taken, silence included, while they count
    StreamGaps gaps_;
    // The steady clock's line (sdl_pieces, steady): device position
    // line_base_ at line_time_, from line_started_ on.
    bool line_started_ = false;
    double line_base_ = 0;
    SteadyTime line_time_;
    double line_rate_ = 44100;  // device frames a second
    DevicePace pace_;           // of an SDL device's pieces: the line's rate
    uint64_t heard_ = 0;
};

}  // namespace sound
