// The audio output and its heard clock: see audio_output.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/sound/audio_output.h"

namespace sound {
namespace {

using std::chrono::nanoseconds;

// Room for about 0.7 s at 48000 Hz: far more than the player renders ahead.
constexpr std::size_t ring_capacity_frames = 32768;

// SDL blocks of about 12 ms: larger blocks cost fewer calls, but SDL lets
// two blocks drain when it closes the device, and at the show's end that
// time comes after the last tick.
int sdl_block_frames(int sample_rate) { return sample_rate <= 24000 ? 256 : 512; }
constexpr int sdl_pieces_held = 2;  // pieces an SDL device holds ahead of what it plays

// The device counts as failed when it has not asked for audio for this long
// (more at the start, while the sound server wakes up: a PulseAudio server
// that has just started holds a new stream back for most of a second).
// Failure is final: the show goes on silent, so a hiccup must not look like one.
constexpr auto silence_before_failure = std::chrono::milliseconds(500);
constexpr auto silence_before_first_call = std::chrono::seconds(2);
constexpr auto warm_up = std::chrono::seconds(3);  // after opening: first_call patience
constexpr int blocks_before_failure = 8;

bool driver_is(const char* name) {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

nanoseconds duration_of(uint64_t frames, int sample_rate) {
    return nanoseconds(static_cast<int64_t>(static_cast<unsigned __int128>(frames) * 1'000'000'000u / sample_rate));
}

double seconds_between(SteadyTime from, SteadyTime to) { return std::chrono::duration<double>(to - from).count(); }

SteadyTime after_seconds(SteadyTime from, double seconds) {
    return from + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void StreamGaps::clear() {
    count_ = 0;
    past_frames_ = 0;
}

void StreamGaps::drop_oldest() {
    past_frames_ += gaps_[0].frames;
    std::copy(gaps_ + 1, gaps_ + count_, gaps_);
    --count_;
}

void StreamGaps::took(uint64_t device_from, uint64_t frames, uint64_t written) {
    if (written >= frames) return;
    const uint64_t from = device_from + written;
    if (count_ > 0 && gaps_[count_ - 1].device_from + gaps_[count_ - 1].frames == from) {
        gaps_[count_ - 1].frames += frames - written;
        return;
    }
    if (count_ == capacity) drop_oldest();
    gaps_[count_++] = {from, frames - written};
}

double StreamGaps::stream_position(double device) const {
    double stream = device - static_cast<double>(past_frames_);
    for (int i = 0; i < count_; ++i) {
        const double from = static_cast<double>(gaps_[i].device_from);
        if (device <= from) break;
        stream -= std::min(device - from, static_cast<double>(gaps_[i].frames));
    }
    return stream;
}

double StreamGaps::device_position(double stream) const {
    double device = stream + static_cast<double>(past_frames_);
    for (int i = 0; i < count_ && static_cast<double>(gaps_[i].device_from) <= device; ++i)
        device += static_cast<double>(gaps_[i].frames);
    return device;
}

void StreamGaps::forget_before(double device) {
    while (count_ > 0 && static_cast<double>(gaps_[0].device_from + gaps_[0].frames) <= device) drop_oldest();
}

std::vector<std::string> AudioOutput::device_names() {
    if (driver_is("pulseaudio")) return PulseStream::sink_descriptions();
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    return names;
}

void AudioOutput::reset_clock() {
    std::lock_guard lock(clock_mutex_);
    written_ = 0;
    taken_ = 0;
    called_ = false;
    device_handed_ = 0;
    gaps_.clear();
    source_ = native_ ? ClockSource::stream_timing : device_ != 0 ? ClockSource::sdl_pieces : ClockSource::steady;
    line_started_ = false;
    line_base_ = 0;
    heard_ = 0;
}

bool AudioOutput::open(const char* device_name, int sample_rate, int channels, std::condition_variable* wake) {
    close();
    sample_rate_ = sample_rate;
    channels_ = channels;
    wake_ = wake;
    ring_frames_ = ring_capacity_frames;
    ring_.assign(ring_frames_ * channels_, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver_is("pulseaudio")) {
        native_ = native_stream_.open(device_name, sample_rate_, channels_, fill_native, this);
        if (!native_) return false;
        block_frames_ = std::max(1, native_stream_.request_frames());
    } else if (!open_sdl(device_name)) {
        return false;
    }
    reset_clock();
    name_ = std::string(driver ? driver : "?") + ": " + (device_name ? device_name : "default output");
    opened_at_ = std::chrono::steady_clock::now();
    // Everything the device's thread reads is set: it may begin.
    if (native_) native_stream_.start();
    else SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::open_sdl(const char* device_name) {
    SDL_AudioSpec want{};
    want.freq = sample_rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = static_cast<Uint16>(sdl_block_frames(sample_rate_));
    want.callback = fill_sdl;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our format to the device's.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(device_name, 0, &want, &have, 0);
    if (device == 0) return false;
    device_ = device;
    block_frames_ = have.samples > 0 ? have.samples : want.samples;
    return true;
}

void AudioOutput::close() {
    if (!is_open()) return;
    if (native_) native_stream_.close();  // stops the loop's thread: no request runs afterwards
    native_ = false;
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for SDL's audio thread: no call runs afterwards
    device_ = 0;
    name_.clear();
    reset_clock();
}

uint64_t AudioOutput::discard_unplayed(std::size_t fade_frames) {
    if (!is_open()) return written_.load();
    // Neither SDL's thread nor the server's request is inside fill meanwhile.
    if (native_) native_stream_.lock();
    else SDL_LockAudioDevice(device_);
    const uint64_t taken = taken_.load();
    const std::size_t kept = static_cast<std::size_t>(std::min<uint64_t>(fade_frames, written_.load() - taken));
    for (std::size_t i = 0; i < kept; ++i) {
        const int32_t gain = static_cast<int32_t>((kept - i) * 65536 / (kept + 1));
        int16_t* frame = &ring_[static_cast<std::size_t>((taken + i) % ring_frames_) * channels_];
        for (int c = 0; c < channels_; ++c) frame[c] = static_cast<int16_t>(frame[c] * gain / 65536);
    }
    written_.store(taken + kept);
    if (native_) native_stream_.unlock();
    else SDL_UnlockAudioDevice(device_);
    return taken + kept;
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
    // An underrun plays silence: a gap between the device's frames and the stream's.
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
        std::lock_guard lock(clock_mutex_);
        const SteadyTime now = std::chrono::steady_clock::now();
        first_call = !called_;
        called_ = true;
        called_at_ = now;
        // Once the steady clock keeps time, the device's pieces (silence,
        // from a device that failed and still calls) no longer count.
        if (source_ != ClockSource::steady) {
            gaps_.took(device_handed_, frames, taken_.load(std::memory_order_relaxed) - start);
            if (source_ == ClockSource::sdl_pieces) follow_pace(now);
            device_handed_ += frames;
        }
    }
    // The player thread keeps time by the heard clock and renders well
    // ahead; it needs waking only when the device starts, or the ring runs low.
    const uint64_t left = written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_relaxed);
    const bool running_low = left * 1000 < static_cast<uint64_t>(ring_low_water_ms) * sample_rate_;
    if (wake_ && (first_call || !had_enough || running_low)) wake_->notify_one();
}

void AudioOutput::start_line(double device, SteadyTime now, double rate) {
    line_started_ = true;
    line_base_ = device;
    line_time_ = now;
    line_rate_ = rate;
}

bool AudioOutput::line_position(SteadyTime now, double& device) const {
    if (!line_started_) return false;
    device = line_base_ + std::max(0.0, seconds_between(line_time_, now)) * line_rate_;
    return true;
}

// An SDL device's piece at `now`: the line starts at the first, and goes on
// from where it stands at the pace the pieces come at. SDL's drivers keep
// two of its pieces in the device (the one playing and the next, as ALSA's
// two periods and WASAPI's buffer have it): the first piece is heard once
// two pieces' time has passed.
void AudioOutput::follow_pace(SteadyTime now) {
    const double handed = static_cast<double>(device_handed_);
    if (!line_started_) {
        pace_.start(sample_rate_);
        start_line(handed - sdl_pieces_held * static_cast<double>(block_frames_), now, sample_rate_);
    }
    pace_.add(std::chrono::duration<double>(now.time_since_epoch()).count(), handed);
    if (pace_.rate() != line_rate_) {
        double device = handed;
        line_position(now, device);
        start_line(device, now, pace_.rate());
    }
}

uint64_t AudioOutput::heard(SteadyTime now) {
    double stream_frames = 0;
    SteadyTime stream_at;
    // The loop's lock before the clock's (fill runs under both, in that order).
    const bool stream_known = native_ && native_stream_.played(stream_frames, stream_at);
    std::lock_guard lock(clock_mutex_);
    double device = 0;
    if (source_ == ClockSource::stream_timing) {
        if (!stream_known || !called_) return heard_;
        device = stream_frames + seconds_between(stream_at, now) * sample_rate_;
    } else if (!line_position(now, device)) {
        return heard_;
    }
    // Nothing beyond what the device was handed plays, whatever a late
    // report says or however long a device's thread stalls.
    if (source_ != ClockSource::steady) device = std::min(device, static_cast<double>(device_handed_));
    gaps_.forget_before(device);
    const double position = gaps_.stream_position(device);
    if (position > static_cast<double>(heard_)) heard_ = static_cast<uint64_t>(position);
    return heard_;
}

SteadyTime AudioOutput::time_heard(uint64_t frame, SteadyTime now) {
    double stream_frames = 0;
    SteadyTime stream_at;
    const bool stream_known = native_ && native_stream_.played(stream_frames, stream_at);
    std::lock_guard lock(clock_mutex_);
    if (frame <= heard_) return now;
    const double device = gaps_.device_position(static_cast<double>(frame));
    const SteadyTime not_yet = now + duration_of(static_cast<uint64_t>(block_frames_), sample_rate_);
    if (source_ != ClockSource::stream_timing) {
        if (!line_started_) return not_yet;
        return std::max(now, after_seconds(line_time_, (device - line_base_) / line_rate_));
    }
    if (!stream_known || !called_) return not_yet;
    return std::max(now, after_seconds(stream_at, (device - stream_frames) / sample_rate_));
}

// The steady clock's line goes on from the stream frame heard last: the
// gaps before it are counted once for all, and none comes after.
void AudioOutput::follow_system_clock(SteadyTime now, int sample_rate) {
    heard(now);
    std::lock_guard lock(clock_mutex_);
    // An open device's rate stays (its thread reads it); without one, the show's.
    if (!is_open()) sample_rate_ = sample_rate;
    source_ = ClockSource::steady;
    gaps_.clear();
    start_line(static_cast<double>(heard_), now, sample_rate_);
}

bool AudioOutput::failed(SteadyTime now) {
    if (!is_open()) return true;
    if (native_ ? native_stream_.failed() : SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) return true;
    std::lock_guard lock(clock_mutex_);
    if (!called_) return now - opened_at_ > silence_before_first_call;
    if (now - opened_at_ < warm_up) return now - called_at_ > silence_before_first_call;
    const auto patience = std::max<nanoseconds>(silence_before_failure,
                                                duration_of(blocks_before_failure * block_frames_, sample_rate_));
    return now - called_at_ > patience;
}

}  // namespace sound
