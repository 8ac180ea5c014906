// The SDL output and its clock of what has been heard.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sound/audio_output.h"

namespace sound {
namespace {

using std::chrono::nanoseconds;

// Room for about 0.7 s at 48000 Hz: far more than the player renders ahead.
constexpr std::size_t ring_capacity_frames = 32768;

// Blocks of about 12 ms. The server's queue (server_buffer_ms) keeps the
// device fed between SDL's calls whatever their size, and larger blocks cost
// fewer calls, but SDL lets two blocks drain when it closes the device: at
// the show's end that time comes after the last tick.
int block_frames_for(int sample_rate) { return sample_rate <= 24000 ? 256 : 512; }

// Our own PulseAudio stream is asked for its target queue in this many
// pieces: 25 ms at 100 ms queued, few wake-ups and still three pieces in
// hand when one is asked for.
constexpr int native_request_parts = 4;
constexpr int native_request_shortest_ms = 5;

// The device counts as failed when SDL has not asked for audio for this long
// (more at the start, while the sound server wakes up: a PulseAudio server
// that has just started holds a new stream back for most of a second).
// Failure is final: the show goes on silent, so a hiccup must not look like one.
constexpr auto silence_before_failure = std::chrono::milliseconds(500);
constexpr auto silence_before_first_call = std::chrono::seconds(2);
constexpr auto warm_up = std::chrono::seconds(3);  // after opening: first_call patience
constexpr int blocks_before_failure = 8;

// What the server holds beyond the block SDL hands it, by driver, in SDL
// blocks. Measured with zandrik-avcheck against a PulseAudio null sink over
// the whole show: a block is heard one more block after SDL's next call than
// the clock's model has it (picture 12 ms ahead with 512-frame blocks).
int server_latency_blocks(const char* driver) {
    return driver != nullptr && std::strcmp(driver, "pulseaudio") == 0 ? 1 : 0;
}

bool driver_has_clock(const char* driver) {
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

nanoseconds duration_of(uint64_t frames, int sample_rate) {
    return nanoseconds(static_cast<int64_t>(static_cast<unsigned __int128>(frames) * 1'000'000'000u / sample_rate));
}

double seconds_between(SteadyTime from, SteadyTime to) { return std::chrono::duration<double>(to - from).count(); }

// The heard lines' loops, critically damped. Through SDL's calls, about 86
// a second and noisy by a block: the error shrinks by 3 % a call (about
// 0.3 Hz). Through the server's reports, 10 a second and noisy by well under
// a millisecond: by 10 % a report. The slope follows the device's pace (a
// sound card a hundred parts per million off its nominal rate) within
// seconds and stays within 1 % of the nominal rate.
constexpr double call_position_gain = 0.03;
constexpr double server_position_gain = 0.1;
constexpr double line_rate_range = 0.01;
constexpr int call_restart_blocks = 6;
constexpr double server_restart_seconds = 0.025;
constexpr auto server_report_interval = std::chrono::milliseconds(100);
// Reports older than this no longer steer the clock (the server stopped
// answering); the calls do again.
constexpr auto server_report_expiry = std::chrono::milliseconds(500);

// How far past the start of the block SDL took last the clock may put the
// heard position: the line runs on when a call is late, but not without end
// when the calls stop.
constexpr int line_lead_blocks = 1;

}  // namespace

void request_server_buffer() {
    if (std::getenv("PULSE_LATENCY_MSEC") == nullptr)
        setenv("PULSE_LATENCY_MSEC", std::to_string(server_buffer_ms).c_str(), 0);
}

PulseStreamFormat pulse_stream_format(int sample_rate, int channels) {
    PulseStreamFormat format;
    format.sample_rate = sample_rate;
    format.channels = channels;
    format.target_ms = server_buffer_ms;
    if (const char* set = std::getenv("PULSE_LATENCY_MSEC")) {
        char* end = nullptr;
        const long ms = std::strtol(set, &end, 10);
        if (end != set && *end == '\0' && ms > 0 && ms <= 10000) format.target_ms = static_cast<int>(ms);
    }
    format.request_ms = std::max(native_request_shortest_ms, format.target_ms / native_request_parts);
    return format;
}

void HeardLine::restart(SteadyTime at, double position, double nominal_rate) {
    valid_ = true;
    time_ = at;
    position_ = position;
    rate_ = nominal_rate_ = nominal_rate;
    outlier_ = false;
}

void HeardLine::follow(SteadyTime at, double position, double interval, double restart_seconds) {
    const double error = position - position_at(at);
    const double restart_distance = restart_seconds * nominal_rate_;
    if (valid_ && std::abs(error) > restart_distance) {
        // A lone point that far off (a report that crossed a write on its way)
        // is left out; the line starts anew where a second one agrees with it.
        const bool agrees = outlier_ && std::abs(error - outlier_error_) <= restart_distance;
        if (!agrees) {
            outlier_ = true;
            outlier_error_ = error;
            return;
        }
    }
    outlier_ = false;
    if (!valid_ || std::abs(error) > restart_distance) {
        restart(at, position, nominal_rate_);
        return;
    }
    const double rate_gain = position_gain_ * position_gain_ / 4;
    position_ = position_at(at) + position_gain_ * error;
    time_ = at;
    rate_ = std::clamp(rate_ + rate_gain * error / interval, nominal_rate_ * (1 - line_rate_range),
                       nominal_rate_ * (1 + line_rate_range));
}

double HeardLine::position_at(SteadyTime at) const { return position_ + rate_ * seconds_between(time_, at); }

SteadyTime HeardLine::time_at(double position) const {
    return time_ + std::chrono::duration_cast<SteadyTime::duration>(
                       std::chrono::duration<double>((position - position_) / rate_));
}

void AudioOutput::reset_clock() {
    written_ = 0;
    taken_ = 0;
    called_ = false;
    playing_from_ = playing_to_ = last_call_start_ = heard_ = 0;
    call_line_ = HeardLine(call_position_gain);
    server_line_ = HeardLine(server_position_gain);
}

bool AudioOutput::open(const char* device_name, int sample_rate, int channels, std::condition_variable* wake) {
    close();
    sample_rate_ = sample_rate;
    channels_ = channels;
    wake_ = wake;
    ring_frames_ = ring_capacity_frames;
    ring_.assign(ring_frames_ * channels_, 0);
    reset_clock();
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool pulse = driver != nullptr && std::strcmp(driver, "pulseaudio") == 0;
    if (!(pulse ? open_native(device_name) : open_sdl(device_name, driver))) return false;
    name_ = std::string(driver ? driver : "?") + ": " + (device_name ? device_name : "default output");
    opened_at_ = std::chrono::steady_clock::now();
    server_reports_ = pulse && server_latency_.start([this] { return taken_.load(); }, server_report_interval);
    // Everything the calls read is set: they may begin.
    if (native_) native_stream_.start();
    else SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::open_sdl(const char* device_name, const char* driver) {
    SDL_AudioSpec want{};
    want.freq = sample_rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = static_cast<Uint16>(block_frames_for(sample_rate_));
    want.callback = fill_sdl;
    want.userdata = this;
    SDL_AudioSpec have{};
    request_server_buffer();
    // No allowed changes: SDL converts our format to the device's.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(device_name, 0, &want, &have, 0);
    if (device == 0) return false;
    device_ = device;
    has_clock_ = driver_has_clock(driver);
    block_frames_ = have.samples > 0 ? have.samples : want.samples;
    server_latency_frames_ = server_latency_blocks(driver) * block_frames_;
    return true;
}

// The server's requests run the clock as SDL's calls do; it holds its target
// after each, so that much stands between the request and the speaker.
bool AudioOutput::open_native(const char* device_name) {
    if (!native_stream_.open(device_name, pulse_stream_format(sample_rate_, channels_), fill_native, this))
        return false;
    native_ = true;
    has_clock_ = true;
    block_frames_ = std::max(1, native_stream_.request_frames());
    native_held_frames_ = native_stream_.target_frames();
    server_latency_frames_ = 0;
    return true;
}

void AudioOutput::close() {
    if (!is_open()) return;
    server_latency_.stop();
    server_reports_ = false;
    if (native_) native_stream_.close();  // stops the loop's thread: no request runs afterwards
    native_ = false;
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for SDL's audio thread: no call runs afterwards
    device_ = 0;
    name_.clear();
}

uint64_t AudioOutput::discard_unplayed() {
    if (!is_open()) return written_.load();
    // Neither SDL's thread nor the server's request is inside fill meanwhile.
    if (native_) native_stream_.lock();
    else SDL_LockAudioDevice(device_);
    const uint64_t taken = taken_.load();
    written_.store(taken);
    if (native_) native_stream_.unlock();
    else SDL_UnlockAudioDevice(device_);
    return taken;
}

void AudioOutput::write(const int16_t* samples, std::size_t frames) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    frames = std::min<std::size_t>(frames, ring_frames_ - static_cast<std::size_t>(written - taken));
    for (std::size_t done = 0; done < frames;) {
        const std::size_t at = static_cast<std::size_t>((written + done) % ring_frames_);
        const std::size_t run = std::min(frames - done, ring_frames_ - at);
        std::memcpy(&ring_[at * channels_], samples + done * channels_, run * channels_ * sizeof(int16_t));
        done += run;
    }
    written_.store(written + frames, std::memory_order_release);
}

bool AudioOutput::take(int16_t* out, std::size_t frames) {
    const uint64_t taken = taken_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const std::size_t available = std::min<std::size_t>(frames, static_cast<std::size_t>(written - taken));
    for (std::size_t done = 0; done < available;) {
        const std::size_t at = static_cast<std::size_t>((taken + done) % ring_frames_);
        const std::size_t run = std::min(available - done, ring_frames_ - at);
        std::memcpy(out + done * channels_, &ring_[at * channels_], run * channels_ * sizeof(int16_t));
        done += run;
    }
    // An underrun plays silence; the stream's clock waits for it.
    std::memset(out + available * channels_, 0, (frames - available) * channels_ * sizeof(int16_t));
    taken_.store(taken + available, std::memory_order_release);
    return available == frames;
}

void SDLCALL AudioOutput::fill_sdl(void* self, Uint8* stream, int length) {
    auto* output = static_cast<AudioOutput*>(self);
    const std::size_t frames = static_cast<std::size_t>(length) / (output->channels_ * sizeof(int16_t));
    output->fill(reinterpret_cast<int16_t*>(stream), frames);
}

void AudioOutput::fill_native(void* self, int16_t* out, std::size_t frames) {
    static_cast<AudioOutput*>(self)->fill(out, frames);
}

void AudioOutput::fill(int16_t* out, std::size_t frames) {
    const uint64_t start = taken_.load(std::memory_order_relaxed);
    const bool had_enough = take(out, frames);
    bool first_call;
    {
        std::lock_guard lock(call_mutex_);
        const SteadyTime now = std::chrono::steady_clock::now();
        // Heard now: through SDL, the block taken at the call before starts
        // playing; on our own stream, the server holds its target once this
        // request is in.
        if (native_) {
            const uint64_t handed = start + frames;
            playing_from_ = handed > static_cast<uint64_t>(native_held_frames_) ? handed - native_held_frames_ : 0;
        } else {
            playing_from_ = last_call_start_;
        }
        playing_to_ = start;
        last_call_start_ = start;
        called_at_ = now;
        const double block_seconds = static_cast<double>(block_frames_) / sample_rate_;
        const double call_seconds = static_cast<double>(frames) / sample_rate_;
        first_call = !called_;
        if (first_call)
            call_line_.restart(now, static_cast<double>(playing_from_), sample_rate_);
        else
            call_line_.follow(now, static_cast<double>(playing_from_), call_seconds, call_restart_blocks * block_seconds);
        called_ = true;
    }
    // The player thread keeps time by the heard clock and renders well
    // ahead; it needs waking only when the device starts, or the ring runs low.
    const uint64_t left = written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_relaxed);
    const bool running_low = left * 1000 < static_cast<uint64_t>(ring_low_water_ms) * sample_rate_;
    if (wake_ && (first_call || !had_enough || running_low)) wake_->notify_one();
}

void AudioOutput::follow_server_reports() {
    ServerLatencyReading report;
    if (!server_reports_ || !server_latency_.take_newest(report)) return;
    const double heard_then = static_cast<double>(report.written) - report.seconds * sample_rate_;
    if (!server_line_.valid())
        server_line_.restart(report.at, heard_then, sample_rate_);
    else
        server_line_.follow(report.at, heard_then, std::chrono::duration<double>(server_report_interval).count(),
                            server_restart_seconds);
}

// The server's line while its reports come; the calls' line, less the
// latency measured for the driver, otherwise.
bool AudioOutput::server_line_in_charge(SteadyTime now) const {
    return server_line_.valid() && now - server_line_.last_point() < server_report_expiry;
}

double AudioOutput::position_heard(SteadyTime now) const {
    if (server_line_in_charge(now)) return server_line_.position_at(now);
    return call_line_.position_at(now) - server_latency_frames_;
}

SteadyTime AudioOutput::time_position_heard(double position, SteadyTime now) const {
    if (server_line_in_charge(now)) return server_line_.time_at(position);
    return call_line_.time_at(position + server_latency_frames_);
}

uint64_t AudioOutput::heard(SteadyTime now) {
    std::lock_guard lock(call_mutex_);
    if (!called_) return heard_;
    follow_server_reports();
    const double lead = static_cast<double>(playing_to_ + static_cast<uint64_t>(line_lead_blocks * block_frames_));
    const double position = std::min(position_heard(now), lead - server_latency_frames_);
    if (position > 0) heard_ = std::max(heard_, static_cast<uint64_t>(position));
    return heard_;
}

SteadyTime AudioOutput::time_heard(uint64_t frame, SteadyTime now) {
    std::lock_guard lock(call_mutex_);
    if (!called_) return now + duration_of(static_cast<uint64_t>(block_frames_), sample_rate_);
    if (frame <= heard_) return now;
    return std::max(now, time_position_heard(static_cast<double>(frame), now));
}

bool AudioOutput::failed(SteadyTime now) {
    if (!is_open()) return true;
    if (native_ ? native_stream_.failed() : SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) return true;
    std::lock_guard lock(call_mutex_);
    if (!called_) return now - opened_at_ > silence_before_first_call;
    if (now - opened_at_ < warm_up) return now - called_at_ > silence_before_first_call;
    const auto patience = std::max<nanoseconds>(silence_before_failure,
                                                duration_of(blocks_before_failure * block_frames_, sample_rate_));
    return now - called_at_ > patience;
}

}  // namespace sound
