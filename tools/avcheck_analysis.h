// The reckoning half of zandrik-avcheck: the recording's clock, the heard
// show time found by cross-correlating the recording with the offline sound,
// each grabbed picture matched to an offline frame, and the figures printed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/avcheck_capture.h"

namespace avcheck {

constexpr int samples_per_tick = sample_rate / 70;  // 630: the 70 Hz grid on 44100 Hz samples

// The offline show, paired as a captured video pairs it: frame f (from 1) is
// on screen from sample (f - 1) * samples_per_tick on, while the sound of the
// tick after the one it was drawn at plays.
struct Reference {
    std::vector<uint64_t> hashes;      // per frame, index f - 1
    std::vector<uint32_t> positions;   // song position shown with the frame
    std::vector<Thumb> thumbs;
    std::vector<uint64_t> sync_frames; // frames after whose wait a synchronisation arrived
    std::vector<uint64_t> sync_onsets; // sample where the row of each sync starts
    std::vector<int16_t> sound;        // mono, from sample 0 of the show
    std::unordered_multimap<uint64_t, uint32_t> frame_of_hash;
};

// The p-quantile (0 to 1) of the values, interpolated; NaN when there are none.
double percentile(std::vector<double> values, double p);

// The recording's clock: stamp = origin + index * step, fitted through all
// block stamps and moved to their early edge (a stamp is only ever late).
struct RecordingClock {
    double origin = 0, step = 1.0 / sample_rate;
    double time_of(double index) const { return origin + index * step; }
    double index_at(double time) const { return (time - origin) / step; }
};
RecordingClock fit_clock(const std::vector<std::pair<uint64_t, double>>& stamps);

// The sums over `length` samples of a from a_at and of b from b_at: of
// their products and of each one's squares; false where either runs past its end.
struct WindowSums {
    double ab = 0, aa = 0, bb = 0;
};
bool window_sums(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at, int length,
                 WindowSums& sums);
// Normalised correlation of `length` samples of a from a_at and of b from
// b_at; -2 where either runs past its end or is too quiet to tell.
double correlate_window(const std::vector<int16_t>& a, long a_at, const std::vector<int16_t>& b, long b_at,
                        int length);
// Every `factor` samples averaged into one: for the wide searches.
std::vector<int16_t> decimated(const std::vector<int16_t>& s, int factor);

struct RunFacts {
    double demo_exit = 0;          // monotonic time the demo's process ended
    double cpu_seconds_span = 0;   // wall time the CPU figures cover
    std::vector<std::pair<std::string, double>> demo_threads;  // CPU seconds in the span
    double x_server_cpu = 0, sound_server_cpu = 0;
    int server_underruns = 0;      // the sound server's own underrun reports for the demo's stream
    bool whole_show = true;
};

// The drift of pictures against sound: a line through the median offset of
// each block of a few seconds, so that neither a lone picture far off (the
// window's first picture, shown before any sound) nor the beat between the
// show's ticks and the display's refresh moves it.
constexpr double drift_block_seconds = 4;
constexpr int drift_least_blocks = 3;  // fewer: too short to tell
constexpr int drift_least_pictures = 8;  // in a block; fewer (a stall) and the block is left out

struct DriftFit {
    bool told = false;           // false: too short to tell
    double ms_per_minute = 0;    // + : pictures move ahead of the sound
    double uncertainty = 0;      // two standard errors of the slope, ms per minute
    double span_seconds = 0;     // from the first picture fitted to the last
    int blocks = 0;
};

// times: when each picture appeared, in seconds, ascending (any origin);
// offsets_ms: each picture against its sound.
DriftFit fit_drift(const std::vector<double>& times, const std::vector<double>& offsets_ms);

struct Summary {
    bool measured = false;       // false: nothing could be compared
    double offset_median = 0;    // picture against sound over the run, ms
    DriftFit drift;
};

// The recording and the module's sound as raw 16-bit mono, PREFIX.rec and
// PREFIX.ref (for AVCHECK_DUMP=PREFIX).
void dump_sounds(const char* prefix, const Recording& recording, const Reference& reference);

// Prints the report and returns its main figures.
Summary report(const Reference& reference, const Recording& recording, const GrabResult& grabs,
               const RunFacts& facts);

}  // namespace avcheck
