// The pace at which an audio device takes its pieces, for a device that does
// not say what it has played (an SDL device): its heard clock is the steady
// clock from the first piece, and this gives that clock its rate. A sound
// card, or a layer such as Wine's, runs a little off its nominal rate (a
// tenth of a per mille makes 6 ms a minute), and the show must not drift
// from what is heard.
//
// Each piece is a point (time of the call, frames handed before it); the
// pace is the least-squares slope of the points over the last stretch: the
// calls' jitter, and the odd call held up by the scheduler, average out over
// the thousands of calls in it. The first second's calls are left out (a
// device fills its own buffer at the start, faster than it plays). Until the
// stretch is long enough to tell, and wherever the fit goes wild, the pace
// is the nominal rate.
#pragma once

#include <cstdint>

namespace sound {

class DevicePace {
public:
    // Points are kept over about this long: long enough that the calls'
    // jitter does not move the slope, short enough to follow a rate that changes.
    static constexpr double stretch_seconds = 60;
    // The pace is taken once the points span this long; before, the nominal rate.
    static constexpr double shortest_fit_seconds = 8;
    // A fit further off the nominal rate than this is no device's: ignored.
    static constexpr double largest_deviation = 0.005;
    // Calls this soon after the first are left out.
    static constexpr double settling_seconds = 1;

    void start(double nominal_rate);
    // The device was handed `frames` frames in all before the call at `seconds`.
    void add(double seconds, double frames);
    // Frames a second, the nominal rate until a fit is known.
    double rate() const { return rate_; }

private:
    double nominal_ = 48000;
    double rate_ = 48000;
    // Sums over the current block of points (times from `origin_`) and the
    // last full block's: the fit runs over both, so it always spans between
    // one and two blocks.
    struct Sums {
        double n = 0, t = 0, f = 0, tt = 0, tf = 0;
        double first = 0, last = 0;
        void add(double t_, double f_);
    };
    Sums current_, previous_;
    bool started_ = false;
    double origin_t_ = 0, origin_f_ = 0;
    void refit();
};

}  // namespace sound
