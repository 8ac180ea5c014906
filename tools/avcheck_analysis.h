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

struct RunFacts {
    double demo_exit = 0;          // monotonic time the demo's process ended
    double cpu_seconds_span = 0;   // wall time the CPU figures cover
    std::vector<std::pair<std::string, double>> demo_threads;  // CPU seconds in the span
    double x_server_cpu = 0, sound_server_cpu = 0;
    int server_underruns = 0;      // the sound server's own underrun reports for the demo's stream
    bool whole_show = true;
};

// Prints the report; returns false when nothing could be measured.
bool report(const Reference& reference, const Recording& recording, const GrabResult& grabs,
            const RunFacts& facts);

}  // namespace avcheck
