// The seekable show on the offline clock: the whole-song render (PCM and
// timeline), the checkpoints of the whole show (their memory and the time to
// take them all) and the latency of a seek to random frames, forwards and
// backwards, median and worst. The show is opened and checkpointed once;
// every benchmark here reports from it.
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

OpenShow& open_show() {
    static OpenShow* opened = [] {
        // The parts' loading lines would mix with the benchmark table.
        report_through_shell();
        console::set_output([](std::string_view) {});
        auto* o = new OpenShow;
        viewer::open_show(o->show, data_file_path("ZANDRIK.XM").c_str(), sample_rate);
        Clock::time_point start = Clock::now();
        while (o->show.song.render_periods(viewer::frames_per_second)) {
        }
        o->song_seconds = seconds_since(start);
        start = Clock::now();
        while (viewer::work_ahead(o->show, 64)) {
        }
        o->checkpoint_seconds = seconds_since(start);
        return o;
    }();
    return *opened;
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

void BM_ViewerCheckpoints(benchmark::State& state) {
    OpenShow& o = open_show();
    for (auto _ : state) benchmark::DoNotOptimize(o.show.checkpoints.size());
    state.counters["checkpoints"] = static_cast<double>(o.show.checkpoints.size());
    state.counters["checkpoint_mb"] = static_cast<double>(o.show.checkpoint_bytes) / (1 << 20);
    state.counters["all_taken_s"] = o.checkpoint_seconds;
    state.counters["frames"] = static_cast<double>(o.show.show_frames);
}
BENCHMARK(BM_ViewerCheckpoints)->Iterations(1);

// Each iteration one seek to a random frame of the show, from wherever the
// last left the view: restore and fast-forward, or on from the view.
void BM_ViewerSeek(benchmark::State& state) {
    OpenShow& o = open_show();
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
BENCHMARK(BM_ViewerSeek)->Unit(benchmark::kMillisecond)->Iterations(seek_count);

// Stepping back one frame at a time through the show's first minute: the
// worst case of a seek is one just before a checkpoint.
void BM_ViewerStepBack(benchmark::State& state) {
    OpenShow& o = open_show();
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
BENCHMARK(BM_ViewerStepBack)->Unit(benchmark::kMillisecond)->Iterations(seek_count);

}  // namespace
