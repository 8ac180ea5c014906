// Playback of the rendered song, period by period.
#include "platform/sound/song_player.h"

#include <algorithm>
#include <cstring>

namespace sound {

// Plays a SongRender's samples into the caller's buffer in pieces cut at period ends, so the sync
// command and position recorded for a period reach the events at their own frame. period_ and
// sample_ start at the same period's beginning and move on together. They, the status and the
// fade's progress carry over between render calls.
SongPlayer::SongPlayer(const SongRender& song, uint64_t first_period, std::size_t fade_frames)
    : song_(song), period_(first_period), sample_(song.period_start(first_period)), fade_frames_(fade_frames) {
    status_.position = 0;
}

void SongPlayer::render(int16_t* out, std::size_t frames, PeriodEvents& events) {
    const int channels = song_.channels();
    for (std::size_t done = 0; done < frames;) {
        const uint64_t period_begin = song_.period_start(period_);
        const uint64_t period_end = song_.period_start(period_ + 1);
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(frames - done, period_end - sample_));
        int16_t* at = out + done * channels;
        const std::size_t copied = song_.copy_samples(sample_, n, at);
        // sample_ moves on over silent frames too, so music rendered too late is skipped, not
        // delayed.
        std::memset(at + copied * channels, 0, (n - copied) * channels * sizeof(int16_t));

        if (period_ < song_.periods_ready()) {
            // The period's synchronisation command is heard where the render
            // saw it; its status holds from then to the period's end.
            const SongPeriod& heard = song_.period(static_cast<std::size_t>(period_));
            const uint64_t cue_at = period_begin + heard.first_sync_at;
            // Open at the start and closed at the end, so a cue on the cut between two pieces
            // counts once: 300 frames into a period played in pieces of 200, it falls 100 frames
            // into the second.
            if (heard.sync_count > 0 && cue_at > sample_ && cue_at <= sample_ + n) {
                if (events.sync_count == 0)
                    events.first_sync_heard_by = events.frames_rendered + static_cast<uint32_t>(cue_at - sample_);
                events.add_sync({heard.last_sync, heard.position, 0});
                status_.sync_argument = heard.last_sync;
            }
            if (sample_ + n == period_end) {
                status_.position = heard.position;
                status_.loop_count = heard.loop_count;
            }
        }
        events.frames_rendered += static_cast<uint32_t>(n);
        sample_ += n;
        if (sample_ == period_end) ++period_;
        done += n;
    }
    // The fade in, over the first frames played.
    for (std::size_t i = 0; i < frames && faded_ < fade_frames_; ++i, ++faded_) {
        // Stays below 65536, so its product with a 16-bit sample fits 32 bits; a fade of 4 frames
        // gives 0, 16384, 32768, 49152.
        const int32_t gain = static_cast<int32_t>(faded_ * 65536 / fade_frames_);
        for (int c = 0; c < channels; ++c) {
            int16_t& sample = out[i * channels + c];
            sample = static_cast<int16_t>(sample * gain / 65536);
        }
    }
    events.playing = true;
    events.status = status_;
}

}  // namespace sound
