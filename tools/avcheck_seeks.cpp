// The seek keys, their plan and their reckoning: see avcheck_seeks.h.
#include "tools/avcheck_seeks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace avcheck {
namespace {

constexpr double tick_rate = 70;
constexpr double after_key_seconds = 1.0;   // the pictures checked after each key
constexpr double av_seconds = 0.5;          // picture against sound after the landing
constexpr int64_t near_ticks = 3;           // a picture within this of its expected tick is near it
constexpr int64_t relative_slack = 2;       // ticks the viewer may stand past the picture on screen
constexpr double lag_reach_seconds = 0.2;   // how far the sound may be from its picture and still be found
constexpr int lag_window = 1024;            // samples, as the whole-run analysis
constexpr int lag_coarse_factor = 8;
constexpr double lag_peak_margin = 0.1;
constexpr int silence_least = 64;           // samples of digital zero that count as silence (1.5 ms)
constexpr long silent_lag = -(1L << 40);    // a lag that maps every sample before the show's sound: silence

// Normalised correlation of `length` samples of the recording from r_at
// and of the show's sound from s_at; -2 where either runs past its end, the
// recording is too quiet to tell, or the show's sound is far quieter than
// the recording there (a lag where it is much louder would otherwise win
// over the true one at a quiet start).
double match(const std::vector<int16_t>& r, long r_at, const std::vector<int16_t>& s, long s_at, int length) {
    WindowSums sums;
    if (!window_sums(r, r_at, s, s_at, length, sums)) return -2;
    if (sums.aa < 1e3 * length || sums.bb < sums.aa / 16) return -2;
    return sums.ab / std::sqrt(sums.aa * sums.bb);
}

uint64_t split_mix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A picture that came on screen: when (between the grab before and the one
// that showed it) and what.
struct Picture {
    double time;
    uint64_t hash;
};

std::vector<Picture> pictures_of(const GrabResult& grabs) {
    std::vector<Picture> pictures;
    for (const PictureChange& change : grabs.changes)
        pictures.push_back({0.5 * (change.first_seen + change.previous_grab), change.hash});
    return pictures;
}

// Where the show stands: the last picture matched, and the pace from it.
struct Anchor {
    int64_t frame = 0;
    double time = 0;
    double expected(double at) const { return static_cast<double>(frame) + (at - time) * tick_rate; }
};

// The offline frame of a picture that follows the anchor's: with this hash,
// no earlier than the anchor's frame (the show may hold a frame, as it does
// while a jump's sound starts) and no farther on than the time since allows
// and near_ticks, from the anchor or from `run` (where the run began: after
// a hold the show catches up with its sound); the one nearest the anchor's
// pace, or rather the first of the frames like it in a row, since the
// picture came on with that one; -1 when none.
int64_t frame_after(const Reference& ref, uint64_t hash, const Anchor& anchor, double at, const Anchor& run) {
    const double expected = anchor.expected(at);
    const double furthest = std::max(expected, run.expected(at)) + near_ticks;
    int64_t best = -1;
    const auto [from, to] = ref.frame_of_hash.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const auto f = static_cast<int64_t>(it->second);
        if (f < anchor.frame || static_cast<double>(f) > furthest) continue;
        if (best < 0 || std::abs(static_cast<double>(f) - expected) < std::abs(static_cast<double>(best) - expected))
            best = f;
    }
    while (best > anchor.frame + 1 && ref.hashes[best - 1] == hash) --best;
    return best;
}

// The sound side: the recording on its clock against the show's sound.
struct Hearing {
    const Recording& recording;
    const Reference& ref;
    RecordingClock clock;
    std::vector<int16_t> coarse_recording, coarse_show;

    Hearing(const Recording& r, const Reference& s)
        : recording(r), ref(s), clock(fit_clock(r.stamps)),
          coarse_recording(decimated(r.samples, lag_coarse_factor)),
          coarse_show(decimated(s.sound, lag_coarse_factor)) {}

    long index_at(double time) const { return std::lround(clock.index_at(time)); }

    // The lag (show sample = recording sample + lag) of the window centred
    // at recording sample `centre`, searched within lag_reach_seconds of
    // `expected`: first on the decimated sound, then at the full rate. Music
    // that repeats within the reach matches at several lags about as well:
    // of the peaks within lag_peak_margin of the best, the one nearest
    // `expected` is taken.
    bool lag_at(long centre, double expected, double& lag) const {
        const long at = centre - lag_window / 2;
        const long reach = static_cast<long>(lag_reach_seconds * sample_rate) / lag_coarse_factor;
        const long around = std::lround(expected / lag_coarse_factor);
        std::vector<double> c(static_cast<std::size_t>(2 * reach + 1));
        for (long d = -reach; d <= reach; ++d)
            c[d + reach] = match(coarse_recording, at / lag_coarse_factor, coarse_show, at / lag_coarse_factor + around + d,
                                 lag_window / lag_coarse_factor);
        const double coarse_best = *std::max_element(c.begin(), c.end());
        if (coarse_best < 0.8) return false;
        long coarse_lag = around;
        long nearest = -1;
        for (long d = -reach; d <= reach; ++d) {
            const std::size_t i = d + reach;
            const bool peak = (i == 0 || c[i] >= c[i - 1]) && (i + 1 == c.size() || c[i] >= c[i + 1]);
            if (peak && c[i] >= coarse_best - lag_peak_margin && (nearest < 0 || std::abs(d) < nearest)) {
                nearest = std::abs(d);
                coarse_lag = around + d;
            }
        }
        double best = -2;
        long found = 0;
        for (long d = coarse_lag * lag_coarse_factor - 2 * lag_coarse_factor;
             d <= coarse_lag * lag_coarse_factor + 2 * lag_coarse_factor; ++d) {
            const double c = match(recording.samples, at, ref.sound, at + d, lag_window);
            if (c > best) {
                best = c;
                found = d;
            }
        }
        if (best < 0.9) return false;
        lag = static_cast<double>(found);
        return true;
    }

    int16_t show_sample(long index) const {
        return index >= 0 && index < static_cast<long>(ref.sound.size()) ? ref.sound[index] : 0;
    }
    int16_t heard(long index) const {
        return index >= 0 && index < static_cast<long>(recording.samples.size()) ? recording.samples[index] : 0;
    }

    // The level at which the recording plays the show's sound over
    // [from, to) at `lag`: least squares.
    double gain(long from, long to, long lag) const {
        double rs = 0, ss = 0;
        for (long i = from; i < to; ++i) {
            const double s = show_sample(i + lag);
            rs += heard(i) * s;
            ss += s * s;
        }
        return ss > 0 ? rs / ss : 0;
    }

    // The sample in [from, to) where the recording leaves the old sound for
    // the new: the split that leaves the least squared error, the old sound
    // before it and the new one after.
    long jump_between(long from, long to, long old_lag, long new_lag) const {
        const long span = static_cast<long>(0.1 * sample_rate);
        const double old_gain = gain(from - span, from, old_lag), new_gain = gain(to, to + span, new_lag);
        std::vector<double> before(to - from + 1, 0), after(to - from + 1, 0);
        for (long i = from; i < to; ++i) {
            const double e = heard(i) - old_gain * show_sample(i + old_lag);
            before[i - from + 1] = before[i - from] + e * e;
        }
        for (long i = to - 1; i >= from; --i) {
            const double e = heard(i) - new_gain * show_sample(i + new_lag);
            after[i - from] = after[i - from + 1] + e * e;
        }
        long best = from;
        for (long s = from; s <= to; ++s)
            if (before[s - from] + after[s - from] < before[best - from] + after[best - from]) best = s;
        return best;
    }

    // The largest step of the show's own sound over [from, to) of the
    // recording at `lag`.
    int largest_show_step(long from, long to, long lag) const {
        int largest = 0;
        for (long i = from; i < to; ++i) largest = std::max(largest, std::abs(show_sample(i + lag) - show_sample(i + lag - 1)));
        return largest;
    }

    int largest_step(long from, long to) const {
        int largest = 0;
        for (long i = std::max(from, 1L); i < std::min(to, static_cast<long>(recording.samples.size())); ++i)
            largest = std::max(largest, std::abs(recording.samples[i] - recording.samples[i - 1]));
        return largest;
    }

    // Milliseconds of digital silence in [from, to) in runs of at least
    // silence_least samples where the show's sound (at `lag` before `jump`,
    // `new_lag` from it) is not silent.
    double silence_ms(long from, long to, long jump, long old_lag, long new_lag) const {
        long silent = 0;
        for (long i = std::max(from, 0L); i < std::min(to, static_cast<long>(recording.samples.size()));) {
            if (recording.samples[i] != 0) {
                ++i;
                continue;
            }
            long j = i;
            while (j < to && j < static_cast<long>(recording.samples.size()) && recording.samples[j] == 0) ++j;
            if (j - i >= silence_least) {
                int loud = 0;
                for (long k = i; k < j; ++k) loud += std::abs(show_sample(k + (k < jump ? old_lag : new_lag))) > 300;
                if (loud > 16) silent += j - i;
            }
            i = j;
        }
        return static_cast<double>(silent) * 1000 / sample_rate;
    }
};

// The sound around one seek: where it jumped, the steps there, the silence,
// and picture against sound in the half second after the landing.
void hear_seek(const Hearing& h, const std::vector<Picture>& pictures, const std::vector<int64_t>& frames,
               std::size_t landing, std::size_t end, double key_time, double until, const Anchor& before,
               SeekOutcome& o) {
    const double land_time = pictures[landing].time;
    // The new sound's lag, window by window over the second after the
    // landing (until the next key): the half second's own where the sound
    // tells, else a later one (the show's first half second is silent).
    std::vector<std::pair<long, double>> lags;  // (window centre, lag)
    const auto find_lags = [&](double expected) {
        lags.clear();
        for (double at = 0.05; at <= 1 + 1e-9 && land_time + at < until - 0.05; at += 0.05) {
            if (at > av_seconds && !lags.empty()) break;
            const long centre = h.index_at(land_time + at);
            double lag = 0;
            if (h.lag_at(centre, expected, lag)) lags.emplace_back(centre, lag);
        }
    };
    // First near where the pictures put it, as if the sound began with the landing.
    double new_expected = static_cast<double>(o.landed) * samples_per_tick - h.clock.index_at(land_time);
    find_lags(new_expected);

    // The old sound's lag, just before the key.
    const double old_expected =
        static_cast<double>(before.frame) * samples_per_tick - h.clock.index_at(before.time);
    double old_lag = old_expected;
    bool old_known = false;
    for (double back : {0.1, 0.2, 0.3})
        if (!old_known) old_known = h.lag_at(h.index_at(key_time - back), old_expected, old_lag);
    // Where a side's sound does not tell (silence, or too quiet), its lag
    // is taken from the pictures: silence is silence at any lag.
    bool new_known = !lags.empty();
    double new_lag = new_known ? lags.front().second : new_expected;
    const long from = h.index_at(key_time) - static_cast<long>(0.05 * sample_rate);
    const long to = h.index_at(land_time + 0.3);
    long jump = -1;
    if ((old_known || new_known) && from > 0 && to > from) {
        jump = h.jump_between(from, to, std::lround(old_lag), std::lround(new_lag));
        o.sound_jump_ms = (h.clock.time_of(static_cast<double>(jump)) - key_time) * 1000;
        o.jump_sample = jump;
    }
    // Then near where the jump puts it, the landing frame's period starting
    // there: music that repeats can match at the pictures' guess as well.
    if (jump >= 0) {
        new_expected = static_cast<double>(o.landed) * samples_per_tick - static_cast<double>(jump);
        find_lags(new_expected);
        new_known = !lags.empty();
        if (new_known) new_lag = lags.front().second;
    }
    // The pictures after the landing one, which waits for its sound to start
    // (its lead is the sound's jump after it).
    std::vector<double> offsets;
    for (std::size_t p = landing + 1; p < end && pictures[p].time <= land_time + av_seconds; ++p) {
        if (frames[p] < 0 || lags.empty()) continue;
        const double index = h.clock.index_at(pictures[p].time);
        auto nearest = lags.begin();
        for (auto it = lags.begin(); it != lags.end(); ++it)
            if (std::abs(static_cast<double>(it->first) - index) < std::abs(static_cast<double>(nearest->first) - index))
                nearest = it;
        const double heard = index + nearest->second;
        offsets.push_back((static_cast<double>(frames[p]) * samples_per_tick - heard) * 1000 / sample_rate);
    }
    o.av_pictures = static_cast<int>(offsets.size());
    if (!offsets.empty()) o.av_ms = percentile(offsets, 0.5);

    // The largest step at the jump (within 5 ms of it; where it could not be
    // placed, anywhere from the key to the landing) against the music's own:
    // in the recording 0.3 s either side, and the show's sound itself within
    // those 5 ms on either side (at its level in the recording), where a beat
    // may fall.
    const long near = sample_rate / 200, side = static_cast<long>(0.3 * sample_rate);
    const long jump_from = jump >= 0 ? jump - near : from, jump_to = jump >= 0 ? jump + near : to;
    const int at_jump = h.largest_step(jump_from, jump_to);
    double own = std::max(h.largest_step(jump_from - side, jump_from - near),
                          h.largest_step(jump_to + near, jump_to + side));
    if (jump >= 0) {
        const long span = static_cast<long>(0.1 * sample_rate);
        if (old_known) {
            const long lag = std::lround(old_lag);
            own = std::max(own, h.gain(jump - span, jump, lag) * h.largest_show_step(jump - near, jump, lag));
        }
        if (new_known) {
            const long lag = std::lround(new_lag);
            own = std::max(own, h.gain(jump, jump + span, lag) * h.largest_show_step(jump, jump + near, lag));
        }
    }
    if (own > 0) o.step_ratio = at_jump / own;
    o.silence_ms = h.silence_ms(from, h.index_at(land_time + av_seconds), jump >= 0 ? jump : h.index_at(land_time),
                                old_known ? std::lround(old_lag) : silent_lag,
                                new_known ? std::lround(new_lag) : silent_lag);
}

void print_outcome(std::size_t n, const KeyEvent& key, const SeekOutcome& o, double first_key) {
    std::printf("seek %2zu at %6.2f s: %-11s from %6lld to %6lld: ", n + 1, key.time - first_key,
                seek_label(key.seek).c_str(), static_cast<long long>(o.from), static_cast<long long>(o.target));
    if (o.unseen)
        std::printf("its picture on screen already or the old run's too, not timed");
    else if (o.skipped_to >= 0)
        std::printf("never showed the target: first %+lld after %.1f ms",
                    static_cast<long long>(o.skipped_to - o.target), o.skipped_ms);
    else if (std::isnan(o.latency_ms))
        std::printf("never landed");
    else
        std::printf("landed %+lld after %5.1f ms", static_cast<long long>(o.landed - o.target), o.latency_ms);
    std::printf("; 1 s: %d pictures, %d off", o.pictures, o.off);
    if (!std::isnan(o.hold_ms)) std::printf(", landing held %.0f ms, longest wait %.0f ms", o.hold_ms, o.longest_wait_ms);
    if (!std::isnan(o.av_ms))
        std::printf("; A/V %+.1f ms (%d)", o.av_ms, o.av_pictures);
    else
        std::printf("; A/V not told");
    if (!std::isnan(o.sound_jump_ms))
        std::printf("; sound jumps %+.1f ms after the key (%+.1f after the picture; sample %ld)", o.sound_jump_ms,
                    o.sound_jump_ms - o.latency_ms, o.jump_sample);
    if (!std::isnan(o.step_ratio)) std::printf("; step %.2f of the music's", o.step_ratio);
    if (o.silence_ms > 0) std::printf("; %.1f ms silent", o.silence_ms);
    std::printf("\n");
}

}  // namespace

int64_t frame_near(const Reference& ref, uint64_t hash, double expected, double reach) {
    int64_t best = -1;
    const auto [from, to] = ref.frame_of_hash.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const double distance = std::abs(static_cast<double>(it->second) - expected);
        if (distance <= reach && (best < 0 || distance < std::abs(static_cast<double>(best) - expected)))
            best = it->second;
    }
    return best;
}

const char* seek_key(const Seek& seek) {
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    switch (seek.kind) {
    case SeekKind::forward:
    case SeekKind::short_forward: return "Right";
    case SeekKind::back:
    case SeekKind::short_back: return "Left";
    case SeekKind::next_part: return "Next";
    case SeekKind::previous_part: return "Prior";
    case SeekKind::first_frame: return "Home";
    case SeekKind::tenths: return digits[std::clamp(seek.tenths, 0, 9)];
    }
    return "";
}

bool seek_shifted(const Seek& seek) {
    return seek.kind == SeekKind::short_forward || seek.kind == SeekKind::short_back;
}

std::string seek_label(const Seek& seek) {
    switch (seek.kind) {
    case SeekKind::next_part: return "Page Down";
    case SeekKind::previous_part: return "Page Up";
    default: return std::string(seek_shifted(seek) ? "Shift+" : "") + seek_key(seek);
    }
}

int part_at(const ShowLayout& layout, int64_t frame) {
    int part = 0;
    for (std::size_t p = 0; p < layout.part_starts.size(); ++p)
        if (layout.part_starts[p] <= frame) part = static_cast<int>(p);
    return part;
}

bool seek_is_relative(const Seek& seek) {
    return seek.kind == SeekKind::forward || seek.kind == SeekKind::back || seek.kind == SeekKind::short_forward ||
           seek.kind == SeekKind::short_back;
}

int64_t seek_target(const ShowLayout& layout, const Seek& seek, int64_t shown) {
    const int64_t last = std::max<int64_t>(layout.frames - 1, 0);
    const int part = part_at(layout, shown);
    const int parts = static_cast<int>(layout.part_starts.size());
    switch (seek.kind) {
    case SeekKind::forward: return std::min(shown + long_step, last);
    case SeekKind::back: return std::max<int64_t>(shown - long_step, 0);
    case SeekKind::short_forward: return std::min(shown + short_step, last);
    case SeekKind::short_back: return std::max<int64_t>(shown - short_step, 0);
    case SeekKind::next_part: return part + 1 < parts ? layout.part_starts[part + 1] : last;
    case SeekKind::previous_part:
        if (parts == 0) return 0;
        if (shown - layout.part_starts[part] < page_up_grace && part > 0) return layout.part_starts[part - 1];
        return layout.part_starts[part];
    case SeekKind::first_frame: return 0;
    case SeekKind::tenths: return layout.frames * std::clamp(seek.tenths, 0, 9) / 10;
    }
    return shown;
}

SeekPlan seek_plan(uint64_t seed) {
    SeekPlan plan;
    plan.state = seed;
    return plan;
}

Seek next_seek(SeekPlan& plan, const ShowLayout& layout, int64_t shown) {
    constexpr SeekKind kinds[] = {SeekKind::forward,   SeekKind::back,          SeekKind::short_forward,
                                  SeekKind::short_back, SeekKind::next_part,   SeekKind::previous_part,
                                  SeekKind::first_frame, SeekKind::tenths};
    constexpr int kind_count = sizeof kinds / sizeof kinds[0];
    const int64_t latest = layout.frames - plan.end_margin;
    for (int attempt = 0; attempt < 64; ++attempt) {
        Seek seek;
        seek.kind = kinds[split_mix(plan.state) % kind_count];
        seek.tenths = static_cast<int>(split_mix(plan.state) % 10);
        const int64_t target = seek_target(layout, seek, shown);
        if (std::abs(target - shown) < short_step || target > latest) continue;
        if (seek.kind == SeekKind::previous_part) {
            const int64_t into = shown - layout.part_starts[part_at(layout, shown)];
            if (std::abs(into - page_up_grace) < 20) continue;
        }
        return seek;
    }
    return Seek{SeekKind::first_frame, 0};
}

double next_wait(SeekPlan& plan) {
    return 1.5 + 1.5 * static_cast<double>(split_mix(plan.state) % 1001) / 1000;
}

SeekSummary report_seeks(const Reference& ref, const ShowLayout& layout, const Recording& recording,
                         const GrabResult& grabs, const std::vector<KeyEvent>& keys) {
    SeekSummary summary;
    const std::vector<Picture> pictures = pictures_of(grabs);
    const auto frames_total = static_cast<double>(ref.hashes.size());
    // The offline frame of every picture, followed from the show's start:
    // each near where the one before leads, or anywhere after a jump.
    std::vector<int64_t> frames(pictures.size(), -1);
    const Hearing hearing(recording, ref);
    Anchor anchor;
    if (!pictures.empty()) anchor.time = pictures.front().time;
    std::size_t p = 0;
    const auto follow = [&](std::size_t i) {
        int64_t f = frame_near(ref, pictures[i].hash, anchor.expected(pictures[i].time), 2 * tick_rate);
        if (f < 0) f = frame_near(ref, pictures[i].hash, anchor.expected(pictures[i].time), frames_total);
        // A still stretch's picture came on with its first frame.
        while (f > 0 && f - 1 > anchor.frame && ref.hashes[f - 1] == pictures[i].hash) --f;
        frames[i] = f;
        if (f >= 0) anchor = {f, pictures[i].time};
    };
    // With AVCHECK_DUMP=PREFIX, the pictures of each seek's second in PREFIX.seeks.
    std::FILE* dump = nullptr;
    if (const char* prefix = std::getenv("AVCHECK_DUMP")) dump = std::fopen((std::string(prefix) + ".seeks").c_str(), "w");
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KeyEvent& key = keys[k];
        const double window_end = std::min(key.time + after_key_seconds,
                                           k + 1 < keys.size() ? keys[k + 1].time : grabs.last_grab);
        for (; p < pictures.size() && pictures[p].time < key.time; ++p) follow(p);
        SeekOutcome o;
        const Anchor before = anchor;
        // The frame the viewer stands at: the picture on screen, or on in
        // the frames like it where it is one of a still stretch, by the time
        // since it came on (a tick either way, then).
        int64_t still_end = anchor.frame;
        while (still_end + 1 < static_cast<int64_t>(ref.hashes.size()) &&
               ref.hashes[still_end + 1] == ref.hashes[anchor.frame])
            ++still_end;
        o.from = std::clamp(static_cast<int64_t>(anchor.expected(key.time)), anchor.frame, still_end);
        o.target = seek_target(layout, key.seek, o.from);
        const bool relative = seek_is_relative(key.seek);
        const int64_t slack = relative ? relative_slack : 0;
        const int64_t lowest = relative && still_end > anchor.frame ? std::max<int64_t>(o.target - 1, 0) : o.target;
        // The landing: the first picture after the key of the target's
        // frame, and not one the old run shows as it goes on (a black frame
        // both may hold).
        std::size_t landing = pictures.size();
        Anchor old_run = anchor;
        // A target whose picture is on screen already (black to black) lands unseen.
        for (int64_t f = lowest; p > 0 && f <= std::min<int64_t>(o.target + slack, ref.hashes.size() - 1); ++f)
            if (pictures[p - 1].hash == ref.hashes[f]) {
                o.unseen = true;
                o.landed = f;
                anchor = {f, key.time};
                break;
            }
        for (std::size_t i = p; !o.unseen && i < pictures.size() && pictures[i].time <= window_end &&
                                landing == pictures.size();
             ++i) {
            const double old_expected = old_run.expected(pictures[i].time);
            const bool far_from_old = std::abs(old_expected - static_cast<double>(o.target)) > 2 * near_ticks;
            const int64_t old_frame = frame_after(ref, pictures[i].hash, old_run, pictures[i].time, before);
            int64_t target_frame = -1;
            for (int64_t f = lowest; f <= std::min<int64_t>(o.target + slack, ref.hashes.size() - 1) && target_frame < 0;
                 ++f)
                if (pictures[i].hash == ref.hashes[f]) target_frame = f;
            if (far_from_old && old_frame >= 0) {
                // The target's picture and the old run's both (black): when it
                // came on cannot be told.
                if (target_frame >= 0) {
                    o.unseen = true;
                    o.landed = target_frame;
                    anchor = {target_frame, pictures[i].time};
                    break;
                }
                old_run = {old_frame, pictures[i].time};
                continue;
            }
            if (target_frame >= 0) {
                landing = i;
                o.landed = target_frame;
            }
        }
        std::size_t end = p;
        while (end < pictures.size() && pictures[end].time <= window_end) ++end;
        // No landing: the first picture of the frames after the target, where
        // the show went on from a target it never showed.
        std::size_t skip = pictures.size();
        for (std::size_t i = p; !o.unseen && landing == pictures.size() && i < end && skip == pictures.size(); ++i) {
            Anchor from_target{o.target, key.time};
            const int64_t f = frame_after(ref, pictures[i].hash, from_target, pictures[i].time, from_target);
            if (f > o.target + slack && f <= o.target + tick_rate / 2) {
                skip = i;
                o.skipped_to = f;
                o.skipped_ms = (pictures[i].time - key.time) * 1000;
            }
        }
        // Every picture of the second after the key: the old run's until the
        // landing, the new one's from it, each near its tick.
        Anchor run = before;
        for (std::size_t i = p; i < end; ++i) {
            if (i == landing) anchor = run = {o.landed, pictures[i].time};
            if (i == skip) anchor = run = {o.skipped_to - 1, pictures[i].time};
            ++o.pictures;
            frames[i] = frame_after(ref, pictures[i].hash, anchor, pictures[i].time, run);
            if (frames[i] < 0)
                ++o.off;
            else
                anchor = {frames[i], pictures[i].time};
        }
        if (landing < pictures.size()) {
            o.latency_ms = (pictures[landing].time - key.time) * 1000;
            double previous = pictures[landing].time, longest = 0;
            for (std::size_t i = landing + 1; i < end; ++i) {
                longest = std::max(longest, pictures[i].time - previous);
                previous = pictures[i].time;
            }
            o.longest_wait_ms = std::max(longest, window_end - previous) * 1000;
            o.hold_ms = (landing + 1 < end ? pictures[landing + 1].time : window_end) - pictures[landing].time;
            o.hold_ms *= 1000;
            hear_seek(hearing, pictures, frames, landing, end, key.time,
                      k + 1 < keys.size() ? keys[k + 1].time : grabs.last_grab, before, o);
        }
        if (dump != nullptr) {
            std::fprintf(dump, "seek %zu, %s from %lld to %lld: pictures (frame@ms after the key)", k + 1,
                         seek_label(key.seek).c_str(), static_cast<long long>(o.from),
                         static_cast<long long>(o.target));
            for (std::size_t i = p; i < end; ++i) {
                std::fprintf(dump, " %lld@%.1f", static_cast<long long>(frames[i]), (pictures[i].time - key.time) * 1000);
                // One that is no frame near its tick: the frame it is, anywhere, nearest the target.
                if (frames[i] < 0)
                    std::fprintf(dump, "(%lld)", static_cast<long long>(frame_near(ref, pictures[i].hash,
                                                                                   static_cast<double>(o.target),
                                                                                   frames_total)));
            }
            std::fprintf(dump, "\n");
        }
        p = end;
        summary.seeks.push_back(o);
    }

    if (dump != nullptr) std::fclose(dump);
    std::vector<double> latencies, av, sound_after_key, sound_after_picture;
    int unseen = 0, skipped = 0;
    bool all_exact = !keys.empty();
    int pictures_checked = 0, pictures_off = 0;
    std::map<std::string, std::vector<double>> by_key;
    for (std::size_t k = 0; k < summary.seeks.size(); ++k) {
        const SeekOutcome& o = summary.seeks[k];
        print_outcome(k, keys[k], o, keys.front().time);
        all_exact = all_exact && o.exact();
        unseen += o.unseen;
        skipped += o.skipped_to >= 0;
        pictures_checked += o.pictures;
        pictures_off += o.off;
        if (!std::isnan(o.latency_ms)) {
            ++summary.landed;
            latencies.push_back(o.latency_ms);
            const std::string label = keys[k].seek.kind == SeekKind::tenths ? "digit" : seek_label(keys[k].seek);
            by_key[label].push_back(o.latency_ms);
        }
        if (!std::isnan(o.av_ms)) {
            av.push_back(o.av_ms);
            if (std::isnan(summary.av_worst) || std::abs(o.av_ms) > std::abs(summary.av_worst)) summary.av_worst = o.av_ms;
        }
        if (!std::isnan(o.sound_jump_ms)) {
            sound_after_key.push_back(o.sound_jump_ms);
            sound_after_picture.push_back(o.sound_jump_ms - o.latency_ms);
        }
        summary.clicks += !std::isnan(o.step_ratio) && o.step_ratio > 1;
        summary.silences += o.silence_ms > 0;
    }
    summary.all_exact = all_exact;
    summary.latency_p50 = percentile(latencies, 0.5);
    summary.latency_worst = percentile(latencies, 1);
    summary.av_median = percentile(av, 0.5);

    std::printf("seeks: %zu, landed on the target's exact frame %d, on a picture already on screen or the old run's too %d, never "
                "showed the target but went on from it %d; key to the target's picture p50 %.1f ms, p90 %.1f, worst "
                "%.1f\n",
                summary.seeks.size(), summary.landed, unseen, skipped, summary.latency_p50, percentile(latencies, 0.9),
                summary.latency_worst);
    std::printf("  by key:");
    for (const auto& [label, ms] : by_key)
        std::printf(" %s p50 %.1f / worst %.1f ms (%zu);", label.c_str(), percentile(ms, 0.5), percentile(ms, 1),
                    ms.size());
    std::printf("\n");
    std::printf("pictures in the second after each key: %d, %d not an offline frame near its tick; all exact: %s\n",
                pictures_checked, pictures_off, summary.all_exact ? "yes" : "no");
    std::printf("picture against sound, the pictures after the landing one in the %.1f s after it (+: picture "
                "ahead), the seeks' medians: median %+.1f ms, p10 %+.1f, p90 %+.1f, farthest %+.1f (%zu seeks told)\n",
                av_seconds, summary.av_median, percentile(av, 0.1), percentile(av, 0.9), summary.av_worst, av.size());
    std::printf("the sound's jump: after the key p50 %.1f ms, worst %.1f; after the landing picture (which waits "
                "for it) p50 %.1f ms, worst %.1f (%zu placed)\n",
                percentile(sound_after_key, 0.5), percentile(sound_after_key, 1), percentile(sound_after_picture, 0.5),
                percentile(sound_after_picture, 1), sound_after_key.size());
    std::printf("at the jumps: %d clicks (a sample step larger than the music's own within 0.3 s), %d with "
                "silence\n",
                summary.clicks, summary.silences);
    return summary;
}

}  // namespace avcheck
