// The device's pace: a least-squares line through its calls.
#include "platform/sound/device_pace.h"

#include <cmath>

namespace sound {

// Fits a straight line to (time, frames) points kept only as running sums. Once past the settling
// time, DevicePace::add puts each point in the current block, and refit takes the slope over that
// block and the one before. start empties both and sets the rate that stands until a fit passes.
void DevicePace::Sums::add(double t_, double f_) {
    if (n == 0) first = t_;
    last = t_;
    n += 1;
    t += t_;
    f += f_;
    tt += t_ * t_;
    tf += t_ * f_;
}

void DevicePace::start(double nominal_rate) {
    nominal_ = rate_ = nominal_rate;
    current_ = previous_ = Sums{};
    started_ = false;
}

void DevicePace::add(double seconds, double frames) {
    if (!started_) {
        // Times and frames from the first call, so the sums keep their precision.
        started_ = true;
        origin_t_ = seconds;
        origin_f_ = frames;
    }
    const double t = seconds - origin_t_;
    const double f = frames - origin_f_;
    if (t < settling_seconds) return;
    current_.add(t, f);
    if (current_.last - current_.first >= stretch_seconds / 2) {
        previous_ = current_;
        current_ = Sums{};
    }
    refit();
}

void DevicePace::refit() {
    const double n = current_.n + previous_.n;
    if (n < 3) return;
    const double first = previous_.n > 0 ? previous_.first : current_.first;
    // Just after a block moves to previous_, current_.last is 0, so this span is negative and the
    // last rate stays until the next point.
    if (current_.last - first < shortest_fit_seconds) return;
    const double st = current_.t + previous_.t, sf = current_.f + previous_.f;
    const double stt = current_.tt + previous_.tt, stf = current_.tf + previous_.tf;
    const double spread = n * stt - st * st;
    if (spread <= 0) return;
    const double slope = (n * stf - st * sf) / spread;
    // At a nominal 48000, slopes from about 47760 to 48240 are taken; others leave rate_
    // unchanged.
    if (std::isfinite(slope) && std::fabs(slope / nominal_ - 1) <= largest_deviation) rate_ = slope;
}

}  // namespace sound
