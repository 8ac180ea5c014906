// A fixed ring of timer periods, oldest first: the periods the live and the
// browser backends have rendered and not yet run, and those the live player
// thread has heard and not yet handed to the frame wait.
#pragma once

#include "platform/sound/player.h"

namespace sound {

template <int capacity>
class PeriodQueue {
public:
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == capacity; }
    int size() const { return count_; }
    PeriodEvents& front() { return slots_[head_]; }
    // The slot after the last, now counted; not cleared.
    PeriodEvents& push() {
        PeriodEvents& slot = slots_[(head_ + count_) % capacity];
        ++count_;
        return slot;
    }
    void pop() {
        head_ = (head_ + 1) % capacity;
        --count_;
    }
    void clear() { head_ = count_ = 0; }
    // Periods rendered for a module that has stopped carry nothing of it.
    void forget_playback() {
        for (int i = 0; i < count_; ++i) {
            PeriodEvents& slot = slots_[(head_ + i) % capacity];
            slot.playing = false;
            slot.clear_syncs();
        }
    }

private:
    PeriodEvents slots_[capacity];
    int head_ = 0;
    int count_ = 0;
};

}  // namespace sound
