// An SDL audio output fed from a ring buffer, and the clock of what it has
// played. The player thread writes rendered audio in; SDL's audio thread
// takes it out in blocks. The clock counts frames of our stream heard so far:
// when SDL asks for a block, the device still has the block before it to
// play, so each call says that the block taken at the call before starts
// playing then, later by what the sound server keeps queued beyond SDL's own
// buffer (server_latency_frames). The calls come late by the audio thread's
// scheduling and in bursts when the server takes two blocks at once, so the
// clock is a line filtered through them (HeardLine), not the last call.
// Where the sound server reports how long it holds our stream (PulseAudio),
// the clock is the line through those reports instead: frames handed over
// less the frames the server still holds.
//
// When SDL's driver is PulseAudio, the output is a stream of our own on the
// server instead of an SDL device (pulse_stream.h): the server asks for
// larger pieces, far fewer times a second. Its requests take the place of
// SDL's calls: each takes its piece from the ring, and steps the calls' line
// by the frames the server then holds.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/pulse_stream.h"
#include "platform/sound/server_latency.h"

namespace sound {

using SteadyTime = std::chrono::steady_clock::time_point;

// How much PulseAudio is asked to allow queued for our stream. SDL asks for
// only one of its blocks, which leaves the server no room to take the next
// block early, and a busy machine's scheduling then breaks the sound. The
// server reports what it really holds (ServerLatency), and the heard clock
// counts it, so the deep queue costs no sync.
constexpr int server_buffer_ms = 100;

// The player renders up to ring_target_ms ahead of what SDL has taken, and
// is woken as soon as less than ring_low_water_ms is left (SDL may take
// several blocks at once when the server asks for more). Long bursts: a
// thread that wakes from sleep runs its first stretch of work slowly (cold
// caches), so a few long bursts a second cost less than many short ones.
constexpr int ring_target_ms = 250;
constexpr int ring_low_water_ms = 60;

// Before SDL opens a device: asks PulseAudio, through its client library's
// own setting, for server_buffer_ms of queue, unless the user has set it.
void request_server_buffer();

// How much our own PulseAudio stream asks to have queued: the user's
// PULSE_LATENCY_MSEC where set, else server_buffer_ms; and the piece the
// server is asked to request at a time (a quarter of it, at least 5 ms).
PulseStreamFormat pulse_stream_format(int sample_rate, int channels);

// A second-order loop through (time, position) points that are noisy by
// some milliseconds: a line of position against time whose place and slope
// follow the points slowly, so it moves evenly and still keeps the device's
// own pace. Two points in a row further off the line than its restart
// distance, and about as far (the stream held back, an underrun, a stall),
// start it anew there; a lone one is left out.
class HeardLine {
public:
    explicit HeardLine(double position_gain = 0) : position_gain_(position_gain) {}
    void restart(SteadyTime at, double position, double nominal_rate);
    // A point, about `interval` seconds after the one before.
    void follow(SteadyTime at, double position, double interval, double restart_seconds);
    bool valid() const { return valid_; }
    SteadyTime last_point() const { return time_; }
    double position_at(SteadyTime at) const;
    SteadyTime time_at(double position) const;

private:
    double position_gain_;
    bool valid_ = false;
    SteadyTime time_;
    double position_ = 0;
    double rate_ = 0;
    double nominal_rate_ = 0;
    bool outlier_ = false;  // the last point was left out, this far off
    double outlier_error_ = 0;
};

class AudioOutput {
public:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { close(); }

    // Opens the output called `device_name` (null: the driver's default) for
    // 16-bit audio at `sample_rate` with `channels` channels, SDL (or the
    // sound server) converting to whatever the device wants. `wake` is
    // notified at the first call and whenever a call finds too little
    // audio. False when the output does not open.
    bool open(const char* device_name, int sample_rate, int channels, std::condition_variable* wake);
    // Quick: what the server still holds is dropped, not drained.
    void close();
    bool is_open() const { return device_ != 0 || native_; }
    const std::string& name() const { return name_; }

    // SDL's dummy and disk drivers pace themselves with whole-millisecond
    // sleeps, several percent off real time: they have no clock to follow.
    bool has_clock() const { return has_clock_; }
    int block_frames() const { return block_frames_; }
    // Frames the sound server holds between SDL's buffer and the speaker, as
    // measured for the driver (one block for PulseAudio through SDL).
    int server_latency_frames() const { return server_latency_frames_; }

    // Drops what was queued and SDL has not taken yet; returns the stream
    // position SDL takes next, where new audio now goes.
    uint64_t discard_unplayed();

    // Stream frames SDL has taken so far (handed on to the server).
    uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

    // Queues interleaved frames; what does not fit in the ring is dropped.
    void write(const int16_t* samples, std::size_t frames);

    // Frames of the stream heard by `now`; never goes back.
    uint64_t heard(SteadyTime now);
    // When `frame` will be heard if the device keeps its pace.
    SteadyTime time_heard(uint64_t frame, SteadyTime now);
    // The device stopped, or has not asked for audio for far longer than a block.
    bool failed(SteadyTime now);

private:
    static void SDLCALL fill_sdl(void* self, Uint8* stream, int length);
    static void fill_native(void* self, int16_t* out, std::size_t frames);
    // One call of SDL's or request of the server: `frames` taken into `out`.
    void fill(int16_t* out, std::size_t frames);
    void reset_clock();
    bool open_sdl(const char* device_name, const char* driver);
    bool open_native(const char* device_name);
    // Under call_mutex_.
    void follow_server_reports();
    bool server_line_in_charge(SteadyTime now) const;
    double position_heard(SteadyTime now) const;
    SteadyTime time_position_heard(double position, SteadyTime now) const;
    bool take(int16_t* out, std::size_t frames);  // false when the ring held too little

    SDL_AudioDeviceID device_ = 0;
    PulseStream native_stream_;
    bool native_ = false;  // playing through native_stream_, not an SDL device
    // Our own stream: frames the server holds right after each request is
    // filled (the target it refills to).
    int native_held_frames_ = 0;
    std::string name_;
    bool has_clock_ = false;
    int sample_rate_ = 0;
    int channels_ = 0;
    int block_frames_ = 0;
    int server_latency_frames_ = 0;
    std::condition_variable* wake_ = nullptr;
    SteadyTime opened_at_;

    std::vector<int16_t> ring_;
    std::size_t ring_frames_ = 0;
    std::atomic<uint64_t> written_{0};  // frames put in, ever
    std::atomic<uint64_t> taken_{0};    // frames SDL took, ever

    // The block being heard since SDL's last call, that call's time, and the
    // lines through the calls and through the server's own reports.
    std::mutex call_mutex_;
    HeardLine call_line_;
    HeardLine server_line_;
    ServerLatency server_latency_;
    bool server_reports_ = false;
    bool called_ = false;
    uint64_t playing_from_ = 0;
    uint64_t playing_to_ = 0;
    uint64_t last_call_start_ = 0;  // stream position at the start of the last call
    SteadyTime called_at_;
    uint64_t heard_ = 0;
};

}  // namespace sound
