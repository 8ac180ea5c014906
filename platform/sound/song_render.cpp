// The whole-song render: one timer period per read, as the offline clock
// reads at 70 frames per second, so its samples and events are those of a
// show on the offline clock, sample for sample.
#include "platform/sound/song_render.h"

#include <algorithm>

namespace sound {

// Renders a module once into PCM blocks and a table of periods that can be read while the render
// goes on. begin sizes both tables for the longest song, render_periods fills them in order, and
// copy_samples reads back what is published. periods_ready_ is the hand-over between the two
// sides: it is raised only after a period's samples and record are written. begin replaces the
// tables, so it must not run beside a reader.
bool SongRender::begin(const Module& module, int sample_rate, int channels) {
    channels_ = channels == 1 ? 1 : 2;
    sample_rate_ = sample_rate;
    player_ = ModulePlayer::start(module, sample_rate, channels_, true);
    if (!player_) {
        // Nothing to play: an empty song, complete, so nobody waits for it.
        periods_.clear();
        periods_ready_.store(0, std::memory_order_release);
        complete_.store(true, std::memory_order_release);
        return false;
    }
    const std::size_t max_periods =
        static_cast<std::size_t>(max_song_seconds) * default_timer_rate_millihertz / 1000;
    periods_.assign(max_periods, SongPeriod{});
    const uint64_t max_frames = period_end_sample(max_periods, sample_rate, default_timer_rate_millihertz);
    blocks_.clear();
    // Only null pointers up to the longest song: the vector never grows during the render, so
    // readers can index it meanwhile.
    blocks_.resize(static_cast<std::size_t>(max_frames / song_block_frames + 1));
    piece_.assign(static_cast<std::size_t>(sample_rate / 10 + 1) * channels_, 0);
    frames_rendered_ = 0;
    tail_left_ = song_tail_periods;
    periods_ready_.store(0, std::memory_order_release);
    complete_.store(false, std::memory_order_release);
    return true;
}

// Worked out from the index alone, so it also holds for periods past the rendered ones, which
// SongPlayer asks for when it plays on into silence.
uint64_t SongRender::period_start(std::size_t index) const {
    return period_end_sample(index, sample_rate_, default_timer_rate_millihertz);
}

bool SongRender::render_periods(std::size_t count) {
    if (complete() || !player_) return false;
    std::size_t ready = periods_ready();
    for (; count > 0; --count) {
        // Tested before rendering, so the call that renders the last period still returns true and
        // the next one marks the song complete.
        if (ready == periods_.size() || tail_left_ == 0) {
            player_.reset();
            complete_.store(true, std::memory_order_release);
            return false;
        }
        const uint64_t end = period_start(ready + 1);
        // The difference of two absolute positions, so rounding does not add up: at 48000 Hz and
        // 70 periods a second a period is about 685.7 frames.
        const std::size_t frames = static_cast<std::size_t>(end - frames_rendered_);
        PeriodEvents events;
        player_->render(piece_.data(), frames, events);

        // Into the blocks, across a block's end where the period spans one.
        for (std::size_t done = 0; done < frames;) {
            const uint64_t at = frames_rendered_ + done;
            auto& block = blocks_[static_cast<std::size_t>(at / song_block_frames)];
            if (!block) block = std::make_unique<int16_t[]>(song_block_frames * channels_);
            const std::size_t offset = static_cast<std::size_t>(at % song_block_frames);
            const std::size_t n = std::min(frames - done, song_block_frames - offset);
            std::copy_n(piece_.data() + done * channels_, n * channels_, block.get() + offset * channels_);
            done += n;
        }
        frames_rendered_ = end;

        SongPeriod& period = periods_[ready];
        period.position = static_cast<uint16_t>(events.status.position);
        period.sync_count = static_cast<uint8_t>(events.sync_count);
        period.last_sync = events.sync_count > 0 ? events.syncs[events.sync_count - 1].argument : 0;
        period.loop_count = static_cast<uint8_t>(std::min<uint32_t>(events.status.loop_count, 255));
        period.first_sync_at = static_cast<uint16_t>(events.first_sync_heard_by);
        // The period that first reports the wrap counts as well, so 140 periods, two seconds at 70
        // Hz, include it.
        if (period.loop_count > 0) --tail_left_;
        // Comes last: the release store pairs with the acquire in periods_ready(), so whoever sees
        // the new count also sees the period's block and record.
        periods_ready_.store(++ready, std::memory_order_release);
    }
    return true;
}

std::size_t SongRender::copy_samples(uint64_t first, std::size_t frames, int16_t* out) const {
    // The count is read once, and the blocks below this limit are already allocated.
    const uint64_t available = period_start(periods_ready());
    if (first >= available) return 0;
    const std::size_t total = static_cast<std::size_t>(std::min<uint64_t>(frames, available - first));
    for (std::size_t done = 0; done < total;) {
        const uint64_t at = first + done;
        const int16_t* block = blocks_[static_cast<std::size_t>(at / song_block_frames)].get();
        const std::size_t offset = static_cast<std::size_t>(at % song_block_frames);
        // Stops at the block's end: 1000 frames from frame 65000 are copied as 536 from the first
        // block and 464 from the second.
        const std::size_t n = std::min(total - done, song_block_frames - offset);
        std::copy_n(block + offset * channels_, n * channels_, out + done * channels_);
        done += n;
    }
    return total;
}

std::size_t SongRender::memory_bytes() const {
    std::size_t bytes = periods_.size() * sizeof(SongPeriod);
    for (const auto& block : blocks_)
        if (block) bytes += song_block_frames * channels_ * sizeof(int16_t);
    return bytes;
}

}  // namespace sound
