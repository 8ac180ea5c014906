// The whole song rendered once, for a show that can be resumed at any frame:
// the module player cannot seek sample-exactly, so the song is played from
// its start to just past its first wrap, one timer period (1/70 s) per read,
// exactly as the offline clock reads it, into a PCM buffer. The same pass
// notes what each period hands the show: the song position heard at its
// end and the synchronisation commands heard in it.
//
// The render goes in slices (render_periods), so it can run on a thread of
// its own or a few periods at a time between frames; what is ready can be
// read while the rest is still being rendered: the counts published by the
// renderer only grow, and nothing below them changes again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/player.h"

namespace sound {

// What one timer period hands to the show.
struct SongPeriod {
    uint16_t position = 0;    // song position heard at the period's end
    uint8_t sync_count = 0;   // synchronisation commands heard in the period
    uint8_t last_sync = 0;    // the argument of the last of them: a later one replaces an earlier
    uint8_t loop_count = 0;   // how often the song has wrapped by the period's end
    uint8_t unused = 0;
    // Frames into the period by which its first synchronised row was seen
    // (the end of the piece it began in); 0 without one. A live output hands
    // the period after a cue over as the cue is heard.
    uint16_t first_sync_at = 0;
};

constexpr int max_song_seconds = 1800;                  // longer songs are cut here
constexpr int song_tail_periods = 140;                  // rendered on past the song's first wrap
constexpr std::size_t song_block_frames = 1u << 16;     // the PCM buffer grows by blocks of this many frames

class SongRender {
public:
    // Starts the render of `module` at `sample_rate` with `channels` (1 or
    // 2) interleaved channels: false when libopenmpt refuses the module
    // (the song is then empty and complete). Nothing is rendered yet.
    bool begin(const Module& module, int sample_rate, int channels = 2);

    // Renders up to `count` more periods (call from one thread at a time);
    // false once the render is complete.
    bool render_periods(std::size_t count);

    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }
    std::size_t periods_ready() const { return periods_ready_.load(std::memory_order_acquire); }
    bool complete() const { return complete_.load(std::memory_order_acquire); }

    // Period `index` (0 is the first after the music starts); index < periods_ready().
    const SongPeriod& period(std::size_t index) const { return periods_[index]; }

    // First sample frame of period `index`, counted from the music's start.
    uint64_t period_start(std::size_t index) const;

    // Copies `frames` sample frames (interleaved channels) from sample frame
    // `first` into `out`; frames not rendered yet are left out: returns how
    // many were copied.
    std::size_t copy_samples(uint64_t first, std::size_t frames, int16_t* out) const;

    // Bytes held by the PCM buffer and the period table; from the rendering
    // thread, or once the render is complete.
    std::size_t memory_bytes() const;

private:
    std::unique_ptr<ModulePlayer> player_;
    int sample_rate_ = 48000;
    int channels_ = 2;
    std::vector<SongPeriod> periods_;                  // sized at begin, filled in order
    std::vector<std::unique_ptr<int16_t[]>> blocks_;   // sized at begin, allocated as reached
    std::vector<int16_t> piece_;                       // one period's samples
    uint64_t frames_rendered_ = 0;
    int tail_left_ = song_tail_periods;
    std::atomic<std::size_t> periods_ready_{0};
    std::atomic<bool> complete_{false};
};

}  // namespace sound
