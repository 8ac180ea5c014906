// The browser's audio clock as the timer sees it: our stream is played as
// blocks scheduled on the audio context's timeline, gap-free one after the
// other while rendering keeps ahead. When it falls behind (the page was busy
// longer than the audio ahead of it), the next block starts a new stretch a
// little after the context's present time; in the gap the stream's clock
// waits, as it does on a device that underruns.
//
// Plain arithmetic on seconds and frames, with no browser in it, so it is
// tested natively.
#pragma once

#include <cstdint>

namespace sound {

class HeardClock {
public:
    // Forgets every block; frames count from 0 at `sample_rate` Hz.
    void reset(int sample_rate);

    // Context time (seconds) at which a block that follows the stream so far
    // starts, given the context's present time: right after the last block
    // when that is still at least `min_lead` seconds ahead of `now`, else a
    // new stretch `start_lead` seconds ahead of now, on a whole frame.
    double next_block_start(double now, double min_lead, double start_lead) const;

    // The next `frames` frames of the stream are scheduled from `start`
    // (a value next_block_start gave).
    void scheduled(uint64_t frames, double start);

    // Frames of the stream heard at context time `heard_time`; never goes back
    // and never passes what was scheduled.
    uint64_t heard(double heard_time);

    // Context time at which `frame` is heard (for frames scheduled so far;
    // later frames as if the stream went on without a gap).
    double time_of(uint64_t frame) const;

    uint64_t scheduled_frames() const { return scheduled_; }
    // Stretches begun after the stream fell behind, since reset.
    uint64_t gap_count() const { return gaps_; }

private:
    // One gap-free stretch: frame `first` plays at context time `start`.
    struct Stretch {
        uint64_t first = 0;
        double start = 0;
    };
    static constexpr int max_stretches = 16;

    const Stretch* stretch_at(double time) const;
    const Stretch* stretch_of(uint64_t frame) const;
    double end_time() const;

    int sample_rate_ = 48000;
    Stretch stretches_[max_stretches];
    int count_ = 0;
    uint64_t scheduled_ = 0;
    uint64_t heard_ = 0;
    uint64_t gaps_ = 0;
};

}  // namespace sound
