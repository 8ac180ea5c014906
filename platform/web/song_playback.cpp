// The song's segments on the audio context's timeline and the sample heard.
#include "platform/web/song_playback.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/web/page.h"

namespace sound {
namespace {

constexpr int channels = 2;
// Scheduled ahead of what is heard: enough to ride out a slow frame or a
// seek's drawing, little enough that a jump's new sound is cheap to lay out.
constexpr double ahead_seconds = 0.25;
// A jump's first sample plays this far after the context's present time,
// and a segment that would start closer than min_lead counts as late.
constexpr double jump_lead_seconds = 0.03;
constexpr double min_lead_seconds = 0.01;
// Frames a scheduled block holds at most.
constexpr std::size_t piece_frames = 1024;
// The context counts as not running after this long without moving.
constexpr double stalled_context_seconds = 1.0;

}  // namespace

int SongPlayback::open() {
    if (!opened_) {
        sample_rate_ = page::audio_open();
        piece_.assign(piece_frames * channels, 0);
        opened_ = true;
    }
    return sample_rate_;
}

double SongPlayback::heard_time() {
    const double page_now = emscripten_get_now();
    const double context_now = page::audio_context_time();
    if (context_now != last_context_time_) {
        last_context_time_ = context_now;
        context_moved_at_ = page_now;
    }
    const bool running = page::audio_running() && page_now - context_moved_at_ < stalled_context_seconds * 1000;
    if (running) {
        context_running_ = true;
        last_heard_ = std::max(last_heard_, page::audio_heard_time());
        return last_heard_;
    }
    if (context_running_ || steady_base_time_ == 0) {
        context_running_ = false;
        steady_base_time_ = page_now;
        steady_base_heard_ = std::max(context_now, last_heard_);
    }
    last_heard_ = steady_base_heard_ + (page_now - steady_base_time_) / 1000.0;
    return last_heard_;
}

double SongPlayback::schedule_now(double heard) const {
    return context_running_ ? page::audio_context_time() : heard;
}

double SongPlayback::segment_end(const Segment& segment) const {
    return segment.start + static_cast<double>(segment.frames) / sample_rate_;
}

void SongPlayback::begin_segment(double start, uint64_t song_first) {
    if (count_ == max_segments) {
        std::copy(segments_ + 1, segments_ + max_segments, segments_);
        --count_;
    }
    segments_[count_++] = {start, song_first, 0};
    page::segment_begin(start, jump_fade_seconds);
}

void SongPlayback::play_from(uint64_t first) {
    open();
    const double now = schedule_now(heard_time());
    // On a whole frame of the context, so the blocks after it stay on frames too.
    const double start = std::ceil((now + jump_lead_seconds) * sample_rate_) / sample_rate_;
    if (playing_) page::segment_end(start, jump_fade_seconds);
    count_ = 0;
    playing_ = true;
    begin_segment(start, first);
}

void SongPlayback::stop() {
    if (!playing_) return;
    const double now = schedule_now(heard_time());
    page::segment_end(now + min_lead_seconds, jump_fade_seconds);
    playing_ = false;
    count_ = 0;
}

void SongPlayback::set_loop(int64_t end, uint64_t to) {
    loop_end_ = end;
    loop_to_ = to;
}

int64_t SongPlayback::heard_sample() {
    if (!playing_ || count_ == 0) return -1;
    const double heard = heard_time();
    for (int i = count_ - 1; i >= 0; --i) {
        const Segment& segment = segments_[i];
        if (segment.start > heard) continue;
        const double into = std::floor((heard - segment.start) * sample_rate_);
        // Where the sound fell behind, what is heard waits at its end.
        const uint64_t frames = std::min(static_cast<uint64_t>(std::max(into, 0.0)), segment.frames);
        return static_cast<int64_t>(segment.song_first + frames);
    }
    return -1;
}

void SongPlayback::pump(SongSamples source, void* context) {
    if (!playing_ || count_ == 0) return;
    const double heard = heard_time();
    const double now = schedule_now(heard);
    const double until = std::max(heard, now) + ahead_seconds;
    for (;;) {
        Segment* segment = &segments_[count_ - 1];
        const double end_time = segment_end(*segment);
        if (end_time >= until) return;
        const uint64_t next = segment->song_first + segment->frames;
        if (end_ >= 0 && next >= static_cast<uint64_t>(end_)) return;
        if (loop_end_ >= 0 && next >= static_cast<uint64_t>(loop_end_)) {
            // The seam: the part's end ramps out as its start ramps in.
            page::segment_end(end_time - jump_fade_seconds, jump_fade_seconds);
            begin_segment(end_time, loop_to_);
            continue;
        }
        if (end_time < now + min_lead_seconds) {
            // Fallen behind: the song goes on from where it stood, a little after now.
            ++late_;
            page::segment_end(now, jump_fade_seconds);
            begin_segment(std::ceil((now + jump_lead_seconds) * sample_rate_) / sample_rate_, next);
            continue;
        }
        std::size_t frames = piece_frames;
        if (end_ >= 0) frames = std::min<uint64_t>(frames, static_cast<uint64_t>(end_) - next);
        if (loop_end_ >= 0) frames = std::min<uint64_t>(frames, static_cast<uint64_t>(loop_end_) - next);
        const std::size_t got = source(context, next, frames, piece_.data());
        if (got == 0) return;
        page::audio_play(piece_.data(), got, channels, end_time);
        segment->frames += got;
    }
}

}  // namespace sound
