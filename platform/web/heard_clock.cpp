// Stretches of scheduled audio on the context's timeline, and the frame heard.
#include "platform/web/heard_clock.h"

#include <algorithm>
#include <cmath>

namespace sound {

void HeardClock::reset(int sample_rate) {
    // A rate of zero or less becomes 48000, so the divisions by sample_rate_ below always have a
    // positive divisor.
    sample_rate_ = sample_rate > 0 ? sample_rate : 48000;
    count_ = 0;
    scheduled_ = heard_ = gaps_ = 0;
}

// Needs at least one stretch, since count_ - 1 is used as an index; both callers test count_
// first. A last stretch with first 4800 and start 2.0, with 9600 frames scheduled, ends at 2.1 s
// at 48000 Hz.
double HeardClock::end_time() const {
    const Stretch& last = stretches_[count_ - 1];
    return last.start + static_cast<double>(scheduled_ - last.first) / sample_rate_;
}

double HeardClock::next_block_start(double now, double min_lead, double start_lead) const {
    if (count_ > 0) {
        const double end = end_time();
        if (end >= now + min_lead) return end;
    }
    // On a whole frame of the context, so the blocks after it stay on frames too.
    return std::ceil((now + start_lead) * sample_rate_) / sample_rate_;
}

void HeardClock::scheduled(uint64_t frames, double start) {
    // A start within half a frame of the current end continues the stretch, so rounding in the
    // seconds does not count as a gap.
    const double half_frame = 0.5 / sample_rate_;
    if (count_ == 0 || std::fabs(start - end_time()) > half_frame) {
        if (count_ > 0) ++gaps_;
        // When the array is full the oldest stretch is dropped; time_of then answers that
        // stretch's frames with the start of the oldest one kept.
        if (count_ == max_stretches) {
            std::copy(stretches_ + 1, stretches_ + max_stretches, stretches_);
            --count_;
        }
        stretches_[count_++] = {scheduled_, start};
    }
    scheduled_ += frames;
}

const HeardClock::Stretch* HeardClock::stretch_at(double time) const {
    for (int i = count_ - 1; i >= 0; --i)
        if (stretches_[i].start <= time) return &stretches_[i];
    return nullptr;
}

const HeardClock::Stretch* HeardClock::stretch_of(uint64_t frame) const {
    for (int i = count_ - 1; i >= 0; --i)
        if (stretches_[i].first <= frame) return &stretches_[i];
    return count_ > 0 ? &stretches_[0] : nullptr;
}

uint64_t HeardClock::heard(double heard_time) {
    const Stretch* stretch = stretch_at(heard_time);
    if (stretch == nullptr) return heard_;
    // A stretch ends where the next one's frames begin, which holds the count still during a gap.
    // With stretches at frame 0 from 1.0 s and frame 4800 from 1.5 s, time 1.3 gives 4800, not
    // 14400.
    const uint64_t end = stretch + 1 < stretches_ + count_ ? stretch[1].first : scheduled_;
    const double into = std::floor((heard_time - stretch->start) * sample_rate_);
    const uint64_t frame = stretch->first + static_cast<uint64_t>(std::max(into, 0.0));
    // The maximum keeps the count from going back if heard_time does.
    heard_ = std::max(heard_, std::min(frame, end));
    return heard_;
}

double HeardClock::time_of(uint64_t frame) const {
    const Stretch* stretch = stretch_of(frame);
    if (stretch == nullptr) return 0;
    if (frame < stretch->first) return stretch->start;
    return stretch->start + static_cast<double>(frame - stretch->first) / sample_rate_;
}

}  // namespace sound
