// How the recording and the grabs become figures: see avcheck_analysis.h.
#include "tools/avcheck_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace avcheck {
namespace {

// Length of one offline frame. The same rate stands as a literal 70 in identify and in
// print_cue_reactions (there also as the printed 14.3 ms), so a change of rate must reach those
// too.
constexpr double tick_seconds = 1.0 / 70;

// Show time at which offline frame f comes on screen (see Reference).
double frame_seconds(long f) { return static_cast<double>(f - 1) * tick_seconds; }

}  // namespace

// Takes its values by copy, so the sort leaves the caller's order alone; measure_offsets keeps
// offsets in step with their times and relies on that. Between two ranks the result is
// interpolated: for 1, 2, 3, 4, 5 and p = 0.9, at is 3.6, so it is 4 + 0.6 * 1 = 4.6. p must lie
// in 0 to 1.
double percentile(std::vector<double> values, double p) {
    // Without values the figure is NAN rather than 0, so an empty set cannot pass for a perfect
    // result in the printed lines.
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(at);
    // At p = 1 low is already the last element; the clamp keeps high inside the vector and the
    // interpolation then adds nothing.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

RecordingClock fit_clock(const std::vector<std::pair<uint64_t, double>>& stamps) {
    // A stamp is only ever late (the reader was not scheduled at once), so
    // the clock runs along the early edge: the earliest stamp of each few
    // seconds, against the nominal rate, then a line through those, since
    // the sound server's sample clock need not keep CLOCK_MONOTONIC's pace.
    RecordingClock clock;
    // Past this line there is at least one stamp, hence at least one edge entry for edge.front()
    // below.
    if (stamps.empty()) return clock;
    const double nominal = clock.step;
    const uint64_t span = 5 * sample_rate;
    std::vector<std::pair<double, double>> edge;  // (index, early-edge time)
    // The outer loop has no increment of its own: the inner loop moves i on by at least one, since
    // a stamp lies before its own index plus span. Stamps must come in ascending sample index for
    // the groups to be right.
    for (std::size_t i = 0; i < stamps.size();) {
        const uint64_t end = stamps[i].first + span;
        std::size_t best = i;
        // Compares what is left of each stamp after the nominal rate is taken off, not the raw
        // times: a later sample naturally has a later time, and only the remainder says how late
        // its stamp was.
        for (; i < stamps.size() && stamps[i].first < end; ++i)
            if (stamps[i].second - stamps[i].first * nominal < stamps[best].second - stamps[best].first * nominal)
                best = i;
        edge.emplace_back(static_cast<double>(stamps[best].first), stamps[best].second);
    }
    // One or two groups are too few to tell a wrong rate from late stamps, so the step stays
    // nominal and only the origin is set, from the first group's earliest stamp.
    if (edge.size() < 3) {
        clock.origin = edge.front().second - edge.front().first * nominal;
        return clock;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    // Times are taken relative to the first edge before they are multiplied and summed. Monotonic
    // times can be large, and products with large sample indexes would cost the small differences
    // their precision.
    const double n = static_cast<double>(edge.size()), t0 = edge.front().second;
    for (const auto& [x, t] : edge) {
        sx += x;
        sy += t - t0;
        sxx += x * x;
        sxy += x * (t - t0);
    }
    // Ordinary least squares, with the slope in seconds per sample. The denominator is above zero
    // because the groups have different sample indexes. The origin then gets t0 back.
    clock.step = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    clock.origin = t0 + (sy - clock.step * sx) / n;
    // The line through the early edges still lies above some of them.
    double lowest = 0;
    for (const auto& [x, t] : edge) lowest = std::min(lowest, t - clock.time_of(x));
    // Shifts the whole line earlier, its slope kept, until no edge stamp lies before it. With
    // residuals of +0.2, -0.3 and +0.1 ms the origin moves back by 0.3 ms.
    clock.origin += lowest;
    return clock;
}

namespace {

// The lag of the offline sound against the recording, by window: show sample
// = recording sample + lag.
struct LagPoint {
    // Ascending from point to point, as track_lag adds windows in recording order; the binary
    // search in lag_at depends on it.
    double index;  // recording sample at the window's centre
    double lag;
    double correlation;
};

constexpr int window_samples = 1024;
// Ten windows for each second of recording. The narrow search in track_lag allows the lag to move
// 48 samples from one match to the next, so the step and that reach belong together.
constexpr int window_step = sample_rate / 10;

}  // namespace

bool window_sums(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at, int length,
                 WindowSums& sums) {
    // The searches slide windows past both ends of the sound on purpose; such a position is
    // refused here, and sums is left as it was.
    if (a_at < 0 || b_at < 0 || a_at + length > static_cast<long>(a.size()) ||
        b_at + length > static_cast<long>(b.size()))
        return false;
    sums = {};
    for (int i = 0; i < length; ++i) {
        // Widened to double before multiplying, so that neither the products nor their sums can
        // overflow.
        const double x = a[a_at + i], y = b[b_at + i];
        sums.ab += x * y;
        sums.aa += x * x;
        sums.bb += y * y;
    }
    return true;
}

// Normalised correlation from -1 to 1, independent of loudness: the same music at half the volume
// still gives about 1. The value -2 lies below any real result and means the window cannot be
// judged, so a search starting at -2 passes over it.
double correlate_window(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at,
                        int length) {
    WindowSums sums;
    if (!window_sums(a, a_at, b, b_at, length, sums)) return -2;
    // Requires a mean square of 1000 on both sides, a level of about 32. Near silence would
    // otherwise match on noise, and full silence would divide by zero.
    if (sums.aa < 1e3 * length || sums.bb < 1e3 * length) return -2;
    return sums.ab / std::sqrt(sums.aa * sums.bb);
}

namespace {

double correlate(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at) {
    return correlate_window(a, a_at, b, b_at, window_samples);
}

// Index of the first sample whose magnitude is over 300, or -1 if there is none. Used on both
// sounds it gives track_lag a first guess at the lag.
long first_loud(const std::vector<int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 300) return static_cast<long>(i);
    return -1;
}

}  // namespace

// Averages each run of factor samples into one, which also smooths away much of the detail too
// fine for the lower rate. Samples left over at the end are dropped: 1003 samples at factor 8 give
// 125, and the last 3 go unused.
std::vector<int16_t> decimated(const std::vector<int16_t>& s, int factor) {
    std::vector<int16_t> out(s.size() / factor);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int sum = 0;
        for (int k = 0; k < factor; ++k) sum += s[i * factor + k];
        out[i] = static_cast<int16_t>(sum / factor);
    }
    return out;
}

namespace {

constexpr int coarse_factor = 8;
// 128 decimated samples cover the same stretch of time as a full window of 1024.
constexpr int coarse_window = window_samples / coarse_factor;

double correlate_coarse(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at) {
    return correlate_window(a, a_at, b, b_at, coarse_window);
}

// Window by window: a narrow search at the full rate around the last lag;
// when that finds no match (a gap moved the sound, or the music is too
// quiet to tell), a wide search on the decimated sound, then a narrow one
// around what it found.
std::vector<LagPoint> track_lag(const std::vector<int16_t>& recording, const std::vector<int16_t>& show) {
    std::vector<LagPoint> points;
    const long heard_onset = first_loud(recording), show_onset = first_loud(show);
    // With either sound silent there is nothing to align; the empty result makes report stop
    // before it compares anything.
    if (heard_onset < 0 || show_onset < 0) return points;
    const std::vector<int16_t> coarse_recording = decimated(recording, coarse_factor);
    const std::vector<int16_t> coarse_show = decimated(show, coarse_factor);
    // First guess from the two onsets. If the show turns loud at sample 2000 and the recording at
    // 50000, the lag is -48000: recording sample 50000 is show sample 2000.
    long lag = show_onset - heard_onset;
    // Tries each lag within reach of around and returns the best correlation. Only a strictly
    // better one replaces found, so the lowest lag wins a tie, and found keeps its value if no
    // position could be judged.
    const auto search = [&](long at, long around, long reach, long& found) {
        double best = -2;
        for (long d = around - reach; d <= around + reach; ++d) {
            const double c = correlate(recording, at, show, at + d);
            if (c > best) {
                best = c;
                found = d;
            }
        }
        return best;
    };
    for (long at = std::max(0L, heard_onset - window_samples / 2);
         at + window_samples < static_cast<long>(recording.size()); at += window_step) {
        long found = lag;
        // Until a window has matched, the lag is only the onset guess, and noise or level can move
        // either onset, hence the wider reach of 600. After that the sound drifts slowly and 48
        // samples either way will do.
        double best = search(at, lag, points.empty() ? 600 : 48, found);
        if (best < 0.9) {
            // Wide: up to 3 s either way, on the decimated sound.
            const long coarse_at = at / coarse_factor, reach = 3 * sample_rate / coarse_factor;
            double coarse_best = -2;
            long coarse_lag = lag / coarse_factor;
            for (long d = lag / coarse_factor - reach; d <= lag / coarse_factor + reach; ++d) {
                const double c = correlate_coarse(coarse_recording, coarse_at, coarse_show, coarse_at + d);
                if (c > coarse_best) {
                    coarse_best = c;
                    coarse_lag = d;
                }
            }
            // Leaves the window out and keeps the old lag, so a quiet passage adds no point and
            // the next window still starts from the last real match. The bar is lower than 0.9
            // because the coarse lag can be a few samples off the true one.
            if (coarse_best < 0.8) continue;
            // A coarse lag is only good to a step of 8 samples; 16 either way at the full rate
            // covers that rounding.
            best = search(at, coarse_lag * coarse_factor, 2 * coarse_factor, found);
            if (best < 0.9) continue;
        }
        // Only a match of at least 0.9 gets here, so a poor window cannot lead the search astray.
        // The next window searches around this lag, which is how slow drift is followed.
        lag = found;
        points.push_back({static_cast<double>(at + window_samples / 2), static_cast<double>(found), best});
    }
    return points;
}

// Lag at a recording sample: the nearest measured windows, interpolated.
double lag_at(const std::vector<LagPoint>& points, double index) {
    // The functions that compare picture and sound run only after report has seen that there are
    // points, so they do not meet this zero.
    if (points.empty()) return 0;
    auto after = std::lower_bound(points.begin(), points.end(), index,
                                  [](const LagPoint& p, double i) { return p.index < i; });
    // Before the first window and after the last one, the lag of that end window is held, not
    // extended along a slope.
    if (after == points.begin()) return after->lag;
    if (after == points.end()) return points.back().lag;
    const LagPoint& before = *(after - 1);
    // A gap between the two windows shifts the lag in one step; keep the nearer one's.
    return index - before.index < after->index - index ? before.lag : after->lag;
}

// Joins the two mappings: clock time to recording sample through clock, and recording sample to
// show sample through lags. Both must be filled before either method is called; report does so
// first.
struct Timeline {
    RecordingClock clock;
    std::vector<LagPoint> lags;
    double show_seconds_heard_at(double time) const {
        // With a lag of -48000, the time of recording sample 148000 is that of show sample 100000.
        const double index = clock.index_at(time);
        return (index + lag_at(lags, index)) / sample_rate;
    }
    double time_show_sample_heard(double sample) const {
        // The lag is filed by recording sample, which is what is being sought. So the show sample
        // itself serves as a first index to look up a lag, and the index this gives is used to
        // look it up again.
        double index = sample - lag_at(lags, sample);
        index = sample - lag_at(lags, index);
        return clock.time_of(index);
    }
};

// Sum of colour differences over the thumb's 16-bit pixels, laid out as 5 bits red, 6 green, 5
// blue. Red and blue count double, as one of their steps is about two of green's. Zero means the
// thumbs are the same.
int thumb_distance(const Thumb& a, const Thumb& b) {
    int total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int ar = a[i] >> 11, ag = (a[i] >> 5) & 63, ab = a[i] & 31;
        const int br = b[i] >> 11, bg = (b[i] >> 5) & 63, bb = b[i] & 31;
        total += std::abs(ar - br) * 2 + std::abs(ag - bg) + std::abs(ab - bb) * 2;
    }
    return total;
}

// One picture change put against the offline frames. The list keeps the order of the grabs, and
// unmatched changes stay in it with frame 0, so each user has to test for that before it indexes
// by frame - 1.
struct Shown {
    double time;      // when it appeared (between the grab before and the first that showed it)
    double until;     // when the next picture appeared
    long frame;       // offline frame, from 1; 0 when none matched
    bool exact;
};

std::vector<Shown> identify(const Reference& ref, const GrabResult& grabs, const Timeline& timeline) {
    std::vector<Shown> shown;
    const long frames = static_cast<long>(ref.hashes.size());
    for (std::size_t i = 0; i < grabs.changes.size(); ++i) {
        const PictureChange& change = grabs.changes[i];
        // The picture changed somewhere between two grabs; the middle is off by at most half the
        // gap. Grabs at 10.000 and 10.010 s give 10.005.
        const double time = 0.5 * (change.first_seen + change.previous_grab);
        const double until = i + 1 < grabs.changes.size()
                                 ? 0.5 * (grabs.changes[i + 1].first_seen + grabs.changes[i + 1].previous_grab)
                                 : grabs.last_grab;
        // The inverse of frame_seconds: 1.0 s into the show gives 70 + 1 = frame 71. The sound
        // heard at that moment thus says where in the show to look for the picture.
        const long expected = std::lround(timeline.show_seconds_heard_at(time) * 70) + 1;
        long best = 0;
        bool exact = false;
        // Several frames can share a hash, such as a still picture or one that comes back later.
        // Of those within 140 frames, two seconds, of the expected one, the closest is taken; a
        // match further away is not believed.
        const auto [from, to] = ref.frame_of_hash.equal_range(change.hash);
        for (auto it = from; it != to; ++it) {
            const long f = static_cast<long>(it->second) + 1;
            if (std::abs(f - expected) <= 140 && (best == 0 || std::abs(f - expected) < std::abs(best - expected)))
                best = f;
        }
        if (best != 0) {
            exact = true;
        } else {
            int best_distance = 0;
            // No equal hash nearby: the frame that looks most alike within the same two seconds is
            // taken, however large the distance. best stays 0 only if the range holds no offline
            // frame, as when expected lies far past the show's end.
            for (long f = std::max(1L, expected - 140); f <= std::min(frames, expected + 140); ++f) {
                // Alike frames (a still picture, a slow fade) tie: the one nearest its time.
                const int d = thumb_distance(change.thumb, ref.thumbs[f - 1]);
                if (best == 0 || d < best_distance ||
                    (d == best_distance && std::abs(f - expected) < std::abs(best - expected))) {
                    best = f;
                    best_distance = d;
                }
            }
        }
        shown.push_back({time, until, best, exact});
    }
    return shown;
}

void print_spread(const char* label, const std::vector<double>& ms) {
    std::printf("%s median %+.1f ms, p10 %+.1f, p90 %+.1f (%zu)\n", label, percentile(ms, 0.5), percentile(ms, 0.1),
                percentile(ms, 0.9), ms.size());
}

}  // namespace

// Writes both sounds as bare 16-bit samples in the machine's byte order, without a header, to the
// prefix plus .rec and .ref. A failure is reported on stderr and the check goes on.
void dump_sounds(const char* prefix, const Recording& recording, const Reference& ref) {
    const std::pair<const char*, const std::vector<int16_t>*> files[] = {{".rec", &recording.samples},
                                                                         {".ref", &ref.sound}};
    for (const auto& [suffix, samples] : files) {
        const std::string path = std::string(prefix) + suffix;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(samples->data(), 2, samples->size(), f) != samples->size())
            std::fprintf(stderr, "zandrik-avcheck: %s: cannot write\n", path.c_str());
        if (f != nullptr) std::fclose(f);
    }
}

namespace {

// How far the stamps spread from the clock, early and late in the run: a
// recording that lost samples would show a growing spread.
void print_recording_clock(const Recording& recording, const RecordingClock& clock) {
    std::vector<double> early, late;
    const std::size_t half = recording.stamps.size() / 2;
    for (std::size_t i = 0; i < recording.stamps.size(); ++i) {
        const double late_by = recording.stamps[i].second - clock.time_of(recording.stamps[i].first);
        (i < half ? early : late).push_back(late_by * 1000);
    }
    // The step times the nominal rate is the clock time taken by one nominal second of samples:
    // 1.0001 prints as +100 ppm, a sound clock that runs slow.
    std::printf("recording clock: %zu stamps, %+.0f ppm against the monotonic clock; late by p5 %.2f / "
                "median %.2f ms in the first half, p5 %.2f / median %.2f in the second\n",
                recording.stamps.size(), (clock.step * sample_rate - 1) * 1e6, percentile(early, 0.05),
                percentile(early, 0.5), percentile(late, 0.05), percentile(late, 0.5));
}

void print_capture(const Recording& recording, const GrabResult& grabs, const Timeline& timeline) {
    // The last figure is the picture's width over height against 4:3: 640x480 gives 640 * 0.75 /
    // 480 = 1.0000, and more than 1 means too wide. A height of zero prints 0.
    std::printf("window %dx%d, picture %dx%d at (%d, %d): %.4f of 4:3\n", grabs.window_width, grabs.window_height,
                grabs.picture_width, grabs.picture_height, grabs.picture_x, grabs.picture_y,
                grabs.picture_height > 0 ? grabs.picture_width * 0.75 / grabs.picture_height : 0.0);
    print_recording_clock(recording, timeline.clock);
    const double grab_span = grabs.last_grab - grabs.first_grab;
    std::printf("grabs: %llu in %.1f s (%.0f Hz), %zu pictures; recording %.1f s, %zu sound windows matched\n",
                static_cast<unsigned long long>(grabs.grabs), grab_span,
                grab_span > 0 ? static_cast<double>(grabs.grabs) / grab_span : 0.0, grabs.changes.size(),
                static_cast<double>(recording.samples.size()) / sample_rate, timeline.lags.size());
}

// Each matched picture against the sound heard as it appeared: the offline
// frame's own time less the show time heard then. A picture shown before the
// show's first sample was heard (the window's first picture, while the sound
// is still starting) has no sound to be set against and is left out.
struct Offsets {
    // ms and times are filled together, entry for entry, in the order of the pictures, because
    // fit_drift reads them as pairs; exact_ms is a subset of ms.
    std::vector<double> ms, times, exact_ms;
    std::map<uint32_t, std::vector<double>> by_position;
    int matched = 0, exact = 0, before_sound = 0;
};

Offsets measure_offsets(const Reference& ref, const std::vector<Shown>& shown, const Timeline& timeline) {
    Offsets o;
    for (const Shown& s : shown) {
        if (s.frame == 0) continue;
        ++o.matched;
        o.exact += s.exact;
        const double heard = timeline.show_seconds_heard_at(s.time);
        // Counted as matched before it is left out, so matched equals the number of offsets plus
        // before_sound.
        if (heard < 0) {
            ++o.before_sound;
            continue;
        }
        // Positive when the picture is ahead: frame 71 belongs at 1.000 s, and if it appears while
        // 0.990 s is heard, the offset is +10 ms.
        const double offset = (frame_seconds(s.frame) - heard) * 1000;
        o.by_position[ref.positions[s.frame - 1]].push_back(offset);
        o.ms.push_back(offset);
        o.times.push_back(s.time);
        if (s.exact) o.exact_ms.push_back(offset);
    }
    return o;
}

void print_offsets(const Offsets& o) {
    std::printf("pictures matched: %d (%d exact, %d nearest); %d shown before the show's sound began, left out\n",
                o.matched, o.exact, o.matched - o.exact, o.before_sound);
    print_spread("  exact matches only:", o.exact_ms);
    std::printf("picture against sound (+: picture ahead), per song position:\n");
    for (const auto& [position, offsets] : o.by_position) {
        char label[32];
        std::snprintf(label, sizeof label, "  position %2u:", position);
        print_spread(label, offsets);
    }
    print_spread("  whole run:  ", o.ms);
}

void print_drift(const DriftFit& fit, const std::vector<LagPoint>& lags) {
    // The lag gained per recording sample between the first and the last matched window, in
    // millionths: 48 samples gained over 4,800,000 is +10 ppm. It takes two windows, or the
    // division would be by zero.
    const double pace = lags.size() > 1 ? (lags.back().lag - lags.front().lag) /
                                              (lags.back().index - lags.front().index) * 1e6
                                        : 0.0;
    if (fit.told)
        std::printf("drift: %+.2f ms per minute, +-%.2f (two standard errors; %d blocks over %.1f s)",
                    fit.ms_per_minute, fit.uncertainty, fit.blocks, fit.span_seconds);
    else
        std::printf("drift: too short to tell (%.1f s of pictures against sound; a line needs %d blocks of %.0f s)",
                    fit.span_seconds, drift_least_blocks, drift_block_seconds);
    std::printf("; sound pace against the clock %+.1f ppm\n", pace);
}

// Cue reactions: the first picture at or past the frame that shows the sync's effect.
void print_cue_reactions(const Reference& ref, const std::vector<Shown>& shown, const GrabResult& grabs,
                         const Timeline& timeline) {
    std::vector<double> reactions;
    int late = 0, early = 0;
    for (std::size_t i = 0; i < ref.sync_frames.size(); ++i) {
        const long effect = static_cast<long>(ref.sync_frames[i]) + 1;
        const double onset = timeline.time_show_sample_heard(static_cast<double>(ref.sync_onsets[i]));
        // A cue heard outside the grabs cannot be judged. One in the last 0.1 s is left out as
        // well, since its picture might come only after the grabs end.
        if (onset < grabs.first_grab || onset > grabs.last_grab - 0.1) continue;
        for (const Shown& s : shown) {
            // The time condition keeps out pictures from well before the cue but admits one up to
            // 50 ms early, so that a picture ahead of its sound shows as a negative reaction. Only
            // the first picture that qualifies counts, and a cue without one adds nothing.
            if (s.frame >= effect && s.time > onset - 0.05) {
                const double ms = (s.time - onset) * 1000;
                reactions.push_back(ms);
                // Later than one whole tick of 1000 / 70, about 14.3 ms.
                late += ms > 1000.0 / 70;
                early += ms < -5;
                break;
            }
        }
    }
    if (!reactions.empty())
        std::printf("cue reactions: %zu, median %+.1f ms, min %+.1f, max %+.1f; %d later than 14.3 ms, %d over 5 ms early\n",
                    reactions.size(), percentile(reactions, 0.5), percentile(reactions, 0), percentile(reactions, 1),
                    late, early);
}

// Dropouts: digital silence in the recording where the show's sound is not
// silent; silence running to the end is the show's end.
void print_dropouts(const Reference& ref, const Recording& recording, const Timeline& timeline,
                    const RunFacts& facts) {
    int gaps = 0;
    double silence = 0;
    std::vector<std::pair<double, double>> gap_places;  // show second, milliseconds
    const auto& r = recording.samples;
    const double first_heard = static_cast<double>(first_loud(r));
    for (std::size_t i = 0; i < r.size();) {
        if (r[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < r.size() && r[j] == 0) ++j;
        // Single zeros and short runs occur in ordinary sound where the wave crosses zero, so a
        // run must last 64 samples to be considered.
        if (j - i >= 64 && j < r.size()) {
            // The lag at the start of the silence tells which show samples should have been heard
            // during it.
            const double lag = lag_at(timeline.lags, static_cast<double>(i));
            int loud = 0;
            for (std::size_t k = i; k < j; ++k) {
                const long m = static_cast<long>(k) + static_cast<long>(lag);
                if (m >= 0 && m < static_cast<long>(ref.sound.size()) && std::abs(ref.sound[m]) > 300) ++loud;
            }
            // More than 16 loud samples must fall in the stretch, so a real pause in the music is
            // not counted. Silence before the first loud sample is the wait for the sound to
            // start, not a dropout.
            if (loud > 16 && static_cast<double>(i) > first_heard) {
                ++gaps;
                silence += static_cast<double>(j - i) / sample_rate;
                // Stored as the place in the show and the length: silence at recording sample i
                // with a lag of -48000 is entered at show sample i - 48000, then turned into
                // seconds.
                gap_places.emplace_back((static_cast<double>(i) + lag) / sample_rate,
                                        static_cast<double>(j - i) * 1000 / sample_rate);
            }
        }
        // Goes on after the whole run of zeros; j is past i because sample i was zero, so the loop
        // moves forward.
        i = j;
    }
    std::printf("dropouts: %d, %.1f ms of silence; sound server underruns of the demo's stream: %d\n", gaps,
                silence * 1000, facts.server_underruns);
    for (std::size_t g = 0; g < std::min<std::size_t>(gap_places.size(), 5); ++g)
        std::printf("  %.1f ms of silence %.2f s into the show\n", gap_places[g].second, gap_places[g].first);
}

// A frame the same as the one before cannot be told apart on screen: such
// ticks, and the steps and intervals across them, are left out.
struct StillFrames {
    // Held by reference, so the Reference has to outlive this object, as it does in report.
    const Reference& ref;
    // Frames count from 1 and hashes from 0: frame f has hash f - 1 and the frame before it f - 2.
    // Frame 1 has nothing before it and counts as not still.
    bool still(long f) const { return f >= 2 && ref.hashes[f - 1] == ref.hashes[f - 2]; }
    bool all_distinct(long from, long to) const {
        // Starts at from + 1 because each frame is compared with its predecessor: from 10 to 13
        // this tests 11, 12 and 13. from must not exceed to, so callers order the pair first;
        // equal ends give true.
        for (long f = from + 1; f <= to; ++f)
            if (still(f)) return false;
        return true;
    }
};

// How the pictures followed one another: appearances and time on screen per
// frame, and the steps in frames from one picture to the next.
struct TickSteps {
    // The run's span: the frame of the first matched picture and the highest frame reached. 0 in
    // both means nothing matched.
    long first = 0, last = 0;
    std::map<long, int> appearances;
    std::map<long, double> on_screen;
    std::map<long, int> steps;                    // -1 (back) to 4 (4 or more)
    std::vector<std::pair<long, double>> uneven;  // frame after a step of 3 or more, or back; grab time
};

TickSteps follow_ticks(const std::vector<Shown>& shown, const StillFrames& stills, double first_grab) {
    TickSteps t;
    long previous = 0;
    for (const Shown& s : shown) {
        if (s.frame == 0) continue;
        if (t.first == 0) t.first = s.frame;
        t.last = std::max(t.last, s.frame);
        // Two changes in a row matched to the same frame are one appearance, while their times on
        // screen add up below. A second appearance therefore means that another frame was matched
        // in between.
        if (s.frame != previous) t.appearances[s.frame] += 1;
        t.on_screen[s.frame] += s.until - s.time;
        if (previous != 0 && s.frame != previous &&
            stills.all_distinct(std::min(previous, s.frame), std::max(previous, s.frame))) {
            // Ends outside the range are gathered: a jump back of 30 counts as -1 and a jump ahead
            // of 9 as 4. A step of 0 cannot occur, since equal frames are excluded above.
            const long step = std::clamp(s.frame - previous, -1L, 4L);
            t.steps[step] += 1;
            if (step < 0 || step >= 3) t.uneven.emplace_back(s.frame, s.time - first_grab);
        }
        // Unmatched pictures leave previous alone, so the next step is measured from the last
        // picture that did match.
        previous = s.frame;
    }
    return t;
}

// How each offline frame in the run's span was shown.
void print_ticks(const std::vector<Shown>& shown, const StillFrames& stills, double first_grab) {
    const TickSteps t = follow_ticks(shown, stills, first_grab);
    long once = 0, skipped = 0, repeated = 0, held = 0, counted = 0;
    for (long f = t.first; f <= t.last; ++f) {
        if (stills.still(f) || stills.still(f + 1)) continue;
        ++counted;
        // The tests run from the plainest failing to the mildest, and each frame falls in one
        // class: not shown at all, shown more than once, then shown once but for over 1.5 ticks,
        // about 21 ms. What remains is shown once.
        const auto it = t.appearances.find(f);
        if (it == t.appearances.end())
            ++skipped;
        else if (it->second > 1)
            ++repeated;
        else if (t.on_screen.at(f) > 1.5 * tick_seconds)
            ++held;
        else
            ++once;
    }
    // Keeps the percentages at 0 instead of dividing by zero when no tick in the span could be
    // told apart.
    const double span = static_cast<double>(std::max(counted, 1L));
    std::printf("ticks %ld to %ld (%ld that differ from their neighbours): shown once %.1f %%, held over a later tick %.1f %%, skipped %.1f %%, "
                "shown again later %.1f %%\n",
                t.first, t.last, counted, 100.0 * once / span, 100.0 * held / span, 100.0 * skipped / span,
                100.0 * repeated / span);
    std::printf("ticks per new picture:");
    // Indexed by step + 1, so that -1 falls on "back" and 4 on "4+"; the clamp in follow_ticks
    // keeps the index within these six.
    const char* names[] = {"back", "0", "1", "2", "3", "4+"};
    for (const auto& [step, count] : t.steps) std::printf(" %s: %d", names[step + 1], count);
    for (std::size_t u = 0; u < std::min<std::size_t>(t.uneven.size(), 5); ++u)
        std::printf("%s to frame %ld (%.1f s into the grabs)", u == 0 ? "; uneven steps:" : ",", t.uneven[u].first,
                    t.uneven[u].second);
    std::printf("\n");
}

void print_intervals(const std::vector<Shown>& shown, const StillFrames& stills, double first_grab) {
    std::vector<double> intervals;
    std::vector<std::pair<double, std::size_t>> longest;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const long a = shown[i - 1].frame, b = shown[i].frame;
        // An interval counts only if both pictures matched and each frame between them differs
        // from the one before. Otherwise a long wait may just be a still picture in the show.
        // After a step back b is the lower frame, hence min and max.
        if (a == 0 || b == 0 || !stills.all_distinct(std::min(a, b), std::max(a, b))) continue;
        intervals.push_back((shown[i].time - shown[i - 1].time) * 1000);
        // Keeps the picture's place in shown next to the wait, so that the sorted list can still
        // name the frame and its time.
        longest.emplace_back(intervals.back(), i);
    }
    // Sorting through reverse iterators puts the longest wait first.
    std::sort(longest.rbegin(), longest.rend());
    std::printf("longest waits for a new picture:");
    for (std::size_t k = 0; k < std::min<std::size_t>(3, longest.size()); ++k)
        std::printf(" %.0f ms before frame %ld (%.1f s into the grabs);", longest[k].first,
                    shown[longest[k].second].frame, shown[longest[k].second].time - first_grab);
    std::printf("\n");
    // The picture rate at the end takes in all picture changes, matched or not: the number of
    // steps over the time from first to last. The percentiles before it use only the intervals
    // kept above, and print as nan if there were none.
    std::printf("presentation intervals (where the show moves): p1 %.1f ms, p10 %.1f, median %.1f, p90 %.1f, p99 %.1f, max %.1f; %.1f "
                "pictures a second\n",
                percentile(intervals, 0.01), percentile(intervals, 0.1), percentile(intervals, 0.5),
                percentile(intervals, 0.9), percentile(intervals, 0.99), percentile(intervals, 1),
                shown.size() > 1 ? static_cast<double>(shown.size() - 1) / (shown.back().time - shown.front().time)
                                 : 0.0);
}

void print_cpu(const RunFacts& facts) {
    // True for names that begin with llvmpipe: rfind from position 0 can only find a match at the
    // very start.
    const auto is_renderer = [](const std::string& name) { return name.rfind("llvmpipe", 0) == 0; };
    double own = 0, renderer = 0;
    for (const auto& [name, seconds] : facts.demo_threads) (is_renderer(name) ? renderer : own) += seconds;
    const double span = facts.cpu_seconds_span;
    std::printf("CPU over %.1f s, %% of one core: demo's own threads %.1f, llvmpipe's threads in the demo "
                "(SDL's renderer on software GL) %.1f, X server (XRender's scaling when chosen, and this "
                "check's grabs) %.1f, sound server %.1f\n",
                span, 100 * own / span, 100 * renderer / span, 100 * facts.x_server_cpu / span,
                100 * facts.sound_server_cpu / span);
    // Adds up threads of the same name and puts the renderer's numbered threads under one entry,
    // so the line stays short however many of them there are.
    std::map<std::string, double> by_name;
    for (const auto& [name, seconds] : facts.demo_threads) by_name[is_renderer(name) ? "llvmpipe-*" : name] += seconds;
    std::printf("  by thread:");
    for (const auto& [name, seconds] : by_name) std::printf(" %s %.1f;", name.c_str(), 100 * seconds / span);
    std::printf("\n");
}

// One stretch of the run reduced to a point for the line in fit_drift: median time, median offset
// and the uncertainty of the latter.
struct Block {
    double time = 0, offset = 0;
    double variance = 0;  // of the median, from the block's own spread
};

double median_of(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// The median offset of each block, and how well that median is known: its
// spread is taken robustly (a lone picture far off does not widen it).
std::vector<Block> drift_blocks(const std::vector<double>& times, const std::vector<double>& offsets,
                                int count, double length) {
    std::vector<Block> blocks;
    std::size_t i = 0;
    for (int b = 0; b < count; ++b) {
        const double end = times.front() + (b + 1) * length;
        std::vector<double> t, o;
        // i runs on from block to block, so times must ascend. The last block takes all that
        // remains; otherwise rounding in the sum of the lengths could leave out the final picture.
        for (; i < times.size() && (times[i] < end || b == count - 1); ++i) {
            t.push_back(times[i]);
            o.push_back(offsets[i]);
        }
        // A block with few pictures has no trustworthy median and is dropped, so the result may
        // hold fewer than count blocks.
        if (static_cast<int>(o.size()) < drift_least_pictures) continue;
        Block block;
        block.time = median_of(t);
        block.offset = median_of(o);
        std::vector<double> deviations;
        for (double x : o) deviations.push_back(std::abs(x - block.offset));
        const double spread = 1.4826 * median_of(deviations);           // a standard deviation, robustly
        // With a median deviation of 2 ms over 100 pictures the spread is 2.97 ms and the error
        // 1.2533 * 2.97 / 10 = 0.37 ms.
        const double error = 1.2533 * spread / std::sqrt(static_cast<double>(o.size()));  // of a median
        block.variance = error * error;
        blocks.push_back(block);
    }
    return blocks;
}

}  // namespace

// Fits a straight line through block medians rather than single offsets, so that a few mismatched
// pictures cannot tilt it. Until told is set the slope and its uncertainty mean nothing;
// span_seconds, and blocks if it got that far, are filled for the message in print_drift.
DriftFit fit_drift(const std::vector<double>& times, const std::vector<double>& offsets_ms) {
    DriftFit fit;
    if (times.size() < 2 || times.size() != offsets_ms.size()) return fit;
    fit.span_seconds = times.back() - times.front();
    // Rounded down, and the span is then divided evenly, so each block is at least
    // drift_block_seconds long. If that were 10, a run of 47 s would give 4 blocks of 11.75 s.
    const int count = static_cast<int>(fit.span_seconds / drift_block_seconds);
    if (count < drift_least_blocks) return fit;
    const std::vector<Block> blocks = drift_blocks(times, offsets_ms, count, fit.span_seconds / count);
    fit.blocks = static_cast<int>(blocks.size());
    // Tested again because drift_blocks may have dropped thin blocks. The variance below divides
    // by n - 2, so the least number of blocks must stay above two.
    if (fit.blocks < drift_least_blocks) return fit;
    const double n = fit.blocks;
    double mean_t = 0, mean_o = 0, floor = 0;
    for (const Block& b : blocks) {
        mean_t += b.time / n;
        mean_o += b.offset / n;
        // The mean variance of the block medians, used below as the least variance the fit may
        // claim.
        floor += b.variance / n;
    }
    double stt = 0, sto = 0;
    for (const Block& b : blocks) {
        stt += (b.time - mean_t) * (b.time - mean_t);
        sto += (b.time - mean_t) * (b.offset - mean_o);
    }
    const double slope = sto / stt;  // ms per second
    double residuals = 0;
    for (const Block& b : blocks) {
        // Distance of a block's median from the fitted line, which passes through the mean time
        // and mean offset.
        const double r = b.offset - mean_o - slope * (b.time - mean_t);
        residuals += r * r;
    }
    // The scatter of the medians about the line, but never less than the
    // medians' own uncertainty: with three blocks the scatter alone may
    // happen to be nil.
    const double variance = std::max(residuals / (n - 2), floor);
    fit.told = true;
    fit.ms_per_minute = slope * 60;
    // Two standard errors of the slope, brought from ms per second to ms per minute like the slope
    // itself. A longer run raises stt and so narrows it.
    fit.uncertainty = 2 * std::sqrt(variance / stt) * 60;
    return fit;
}

// Order matters here: the clock and the lags make the timeline, the timeline lets identify match
// pictures to frames, and the later figures all rest on those matches. Figures go to standard
// output; the returned summary holds only the median offset, the drift and whether anything was
// measured.
Summary report(const Reference& ref, const Recording& recording, const GrabResult& grabs, const RunFacts& facts) {
    Summary summary;
    Timeline timeline;
    timeline.clock = fit_clock(recording.stamps);
    timeline.lags = track_lag(recording.samples, ref.sound);
    // The variable's value is the path prefix for the dump. This comes before the early return, so
    // the sounds can be looked at even when nothing matched.
    if (const char* dump = std::getenv("AVCHECK_DUMP")) dump_sounds(dump, recording, ref);
    print_capture(recording, grabs, timeline);
    if (timeline.lags.empty() || grabs.changes.empty()) {
        std::printf("nothing to compare: no sound heard or no picture grabbed\n");
        return summary;
    }
    // Set only once there are both matched sound and pictures, so a caller can tell a real result
    // from the early return above.
    summary.measured = true;

    const std::vector<Shown> shown = identify(ref, grabs, timeline);
    const Offsets offsets = measure_offsets(ref, shown, timeline);
    print_offsets(offsets);
    summary.offset_median = percentile(offsets.ms, 0.5);
    summary.drift = fit_drift(offsets.times, offsets.ms);
    print_drift(summary.drift, timeline.lags);
    print_cue_reactions(ref, shown, grabs, timeline);
    print_dropouts(ref, recording, timeline, facts);

    const StillFrames stills{ref};
    // Steps from picture to picture need at least two matches; without one the span of ticks would
    // be empty.
    if (offsets.matched > 1) print_ticks(shown, stills, grabs.first_grab);
    print_intervals(shown, stills, grabs.first_grab);

    if (facts.whole_show && !ref.hashes.empty()) {
        // The number of frames times the samples per tick is the show sample at which the last
        // tick ends, turned into the time it was heard. It makes sense only if the demo ran the
        // whole show.
        const double music_end =
            timeline.time_show_sample_heard(static_cast<double>(ref.hashes.size()) * samples_per_tick);
        std::printf("show end: the demo ended %+.1f ms after its last tick was heard\n",
                    (facts.demo_exit - music_end) * 1000);
    }
    // print_cpu divides by this span, so it must be above zero.
    if (facts.cpu_seconds_span > 0) print_cpu(facts);
    return summary;
}

}  // namespace avcheck
