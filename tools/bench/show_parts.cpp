// The whole show on the offline clock, as zandrik-capture runs it (sound
// rendered, nothing written): how many times faster than real time, and each
// part's frame cost over its whole run in the show, min, median and 99th
// percentile. A frame's cost is the time from one display update to the next:
// the part's drawing, plus the sound of that frame (BM_OfflineShowModule
// measures the sound alone) and, for a part's first frame, the loading
// between parts. The show runs once; every benchmark here reports from it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sound/offline_audio.h"
#include "platform/video/ptc.h"
#include "shell/globals.h"
#include "show/sequence.h"
#include "tools/bench/show_part_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

using show_bench::part_count;
using show_bench::parts;

struct ShowRun {
    bool finished = false;
    double wall_seconds = 0;
    uint64_t frames = 0;
    std::vector<double> frame_us[part_count];
};

ShowRun run_show() {
    ShowRun run;
    int part = 0;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    video::set_frame_sink([&](const uint16_t*) {
        const Clock::time_point now = Clock::now();
        run.frame_us[part].push_back(std::chrono::duration<double, std::micro>(now - last).count());
        last = now;
        ++run.frames;
        // A part ends after the update at which the song reached its end.
        if (part + 1 < part_count && music_position >= parts[part].end_position) ++part;
    });
    sound::OfflineSettings settings;
    sound::set_offline_settings(settings);

    // The show's console lines would mix with the benchmark table.
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    char name[] = "zandrik";
    char* argv[] = {name, nullptr};
    run.finished = demo_main(1, argv) == 0;
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);

    run.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    video::set_frame_sink(nullptr);
    return run;
}

const ShowRun& show_run() {
    static const ShowRun run = run_show();
    return run;
}

void BM_WholeShow(benchmark::State& state) {
    const ShowRun& run = show_run();
    if (!run.finished) {
        state.SkipWithError("the show did not run to its end");
        return;
    }
    for (auto _ : state) state.SetIterationTime(run.wall_seconds);
    const double show_seconds = run.frames / 70.0;
    state.counters["frames"] = static_cast<double>(run.frames);
    state.counters["show_s"] = show_seconds;
    state.counters["times_real_time"] = show_seconds / run.wall_seconds;
}
BENCHMARK(BM_WholeShow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

using show_bench::page_window_mean;

void BM_ShowPartFrame(benchmark::State& state) {
    const ShowRun& run = show_run();
    const int part = static_cast<int>(state.range(0));
    std::vector<double> us = run.frame_us[part];
    const double window_us = page_window_mean(us);
    if (!run.finished || us.empty()) {
        state.SkipWithError("the show did not run this part");
        return;
    }
    std::sort(us.begin(), us.end());
    double total = 0;
    for (double u : us) total += u;
    for (auto _ : state) state.SetIterationTime(total / 1e6 / us.size());
    state.SetLabel(parts[part].name);
    state.counters["frames"] = static_cast<double>(us.size());
    state.counters["min_us"] = us.front();
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["page_window_us"] = window_us;
}
BENCHMARK(BM_ShowPartFrame)->DenseRange(0, part_count - 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
