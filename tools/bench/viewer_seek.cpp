// The seekable show on the offline clock: the whole-song render (PCM and
// timeline), the checkpoints of the whole show (their memory and the time to
// take them all) and the latency of a seek to random frames, forwards and
// backwards, median and worst, with checkpoints 2 s (the default) and 1 s
// apart. The show is opened and checkpointed once for each spacing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/sound/sound_library.h"
#include "shell/data_files.h"
#include "shell/fatal.h"
#include "show/controller.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int sample_rate = 48000;
constexpr int seek_count = 400;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct OpenShow {
    viewer::ShowController show;
    double song_seconds = 0;        // the whole song rendered
    double checkpoint_seconds = 0;  // every checkpoint to the show's end taken
};

// The show opened and checkpointed to its end with checkpoints `spacing`
// frames apart; the parts' state is the process's own, so one show at a time.
OpenShow& open_show(uint64_t spacing) {
    static OpenShow* opened = nullptr;
    if (opened != nullptr && opened->show.spacing == spacing) return *opened;
    if (opened == nullptr) {
        // The parts' loading lines would mix with the benchmark table.
        report_through_shell();
        console::set_output([](std::string_view) {});
    } else {
        viewer::close_show(opened->show);
        delete opened;
    }
    opened = new OpenShow;
    OpenShow& o = *opened;
    o.show.spacing = spacing;
    viewer::open_show(o.show, data_file_path("ZANDRIK.XM").c_str(), sample_rate);
    Clock::time_point start = Clock::now();
    while (o.show.song.render_periods(viewer::frames_per_second)) {
    }
    o.song_seconds = seconds_since(start);
    start = Clock::now();
    while (viewer::work_ahead(o.show, 64)) {
    }
    o.checkpoint_seconds = seconds_since(start);
    return o;
}

void BM_ViewerSongRender(benchmark::State& state) {
    sound::Module* module = sound::load_module(data_file_path("ZANDRIK.XM").c_str());
    if (module == nullptr) {
        state.SkipWithError("ZANDRIK.XM does not load");
        return;
    }
    std::size_t bytes = 0, periods = 0;
    for (auto _ : state) {
        auto song = std::make_unique<sound::SongRender>();
        song->begin(*module, sample_rate);
        while (song->render_periods(viewer::frames_per_second)) {
        }
        bytes = song->memory_bytes();
        periods = song->periods_ready();
    }
    sound::free_module(module);
    state.counters["song_mb"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["frames"] = static_cast<double>(periods);
}
BENCHMARK(BM_ViewerSongRender)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: frames between checkpoints.
void BM_ViewerCheckpoints(benchmark::State& state) {
    OpenShow& o = open_show(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(o.show.checkpoints.size());
    state.counters["checkpoints"] = static_cast<double>(o.show.checkpoints.size());
    state.counters["checkpoint_mb"] = static_cast<double>(o.show.checkpoint_bytes) / (1 << 20);
    state.counters["all_taken_s"] = o.checkpoint_seconds;
    state.counters["frames"] = static_cast<double>(o.show.show_frames);
}
BENCHMARK(BM_ViewerCheckpoints)->Arg(140)->Arg(70)->Iterations(1);

// Each iteration one seek to a random frame of the show, from wherever the
// last left the view: restore and fast-forward, or on from the view.
void BM_ViewerSeek(benchmark::State& state) {
    OpenShow& o = open_show(static_cast<uint64_t>(state.range(0)));
    std::mt19937 generator(70);
    std::uniform_int_distribution<int64_t> frame(0, o.show.show_frames - 1);
    std::vector<double> latencies;
    latencies.reserve(seek_count);
    for (auto _ : state) {
        const int64_t target = frame(generator);
        const Clock::time_point start = Clock::now();
        viewer::seek(o.show, target);
        latencies.push_back(seconds_since(start) * 1e3);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
}
BENCHMARK(BM_ViewerSeek)->Arg(140)->Arg(70)->Unit(benchmark::kMillisecond)->Iterations(seek_count);

// Stepping back one frame at a time through the show's first minute: the
// worst case of a seek is one just before a checkpoint.
void BM_ViewerStepBack(benchmark::State& state) {
    OpenShow& o = open_show(static_cast<uint64_t>(state.range(0)));
    std::vector<double> latencies;
    viewer::seek(o.show, 70 * 60);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        viewer::step(o.show, -1);
        latencies.push_back(seconds_since(start) * 1e3);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
}
BENCHMARK(BM_ViewerStepBack)->Arg(140)->Arg(70)->Unit(benchmark::kMillisecond)->Iterations(seek_count);

}  // namespace
