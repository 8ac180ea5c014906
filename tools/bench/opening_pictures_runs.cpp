// Frame cost of the opening part and the picture sequence part over their
// whole runs: ticks step one per frame, the song position follows the ticks
// and the forge's cue sheet delivers the syncs at their rows. The
// "median_us" counter is the median frame over the run, the figure to hold
// against the frame budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "forge/cue_sheet.h"
#include "parts/opening.h"
#include "parts/parts.h"
#include "parts/pictures.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

// Song positions last 64 rows of 6 ticks at 125 BPM: 8.4 ticks a row at 70 Hz.
constexpr double ticks_per_row = 8.4;

struct LoadedPart {
    const DemoPart& part;
    explicit LoadedPart(const DemoPart& p) : part(p) { part.init(); }
    ~LoadedPart() { part.release(); }
};

// The show's clock for a part that starts at song position `first` with its
// ticks at 0: position and syncs as heard at each tick.
class SongClock {
public:
    SongClock(int first, int end) : first_(first), end_(end) {}

    // Sets frame_ticks, music_position and any sync due at `tick`; false past the part's end.
    bool set(uint32_t tick) {
        const double rows = tick / ticks_per_row;
        const int position = first_ + static_cast<int>(rows / 64);
        if (position >= end_) return false;
        frame_ticks = tick;
        music_position = static_cast<uint32_t>(position);
        for (const music::Cue& cue : music::cue_sheet()) {
            const double cue_rows = (cue.position - first_) * 64.0 + cue.row;
            if (cue.position >= first_ && cue_rows > (tick - 1) / ticks_per_row && cue_rows <= rows) {
                deliver_sync(cue.value);
            }
        }
        return true;
    }

private:
    int first_, end_;
};

// Runs a part's frames over its whole run once per benchmark iteration and
// reports the median frame of all runs.
template <class StartRun, class Frame>
void time_run(benchmark::State& state, SongClock clock, StartRun start_run, Frame frame) {
    std::vector<double> micros;
    for (auto _ : state) {
        start_run();
        for (uint32_t tick = 0; clock.set(tick); ++tick) {
            const auto begin = std::chrono::steady_clock::now();
            frame();
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["frames"] = static_cast<double>(micros.size());
}

// A part's whole run: its data loaded once, its run state fresh before each pass.
template <class FrameState>
void time_part_run(benchmark::State& state, const DemoPart& part, SongClock clock,
                   void (*draw_frame)(FrameState&, uint16_t*)) {
    LoadedPart loaded(part);
    std::vector<uint16_t> screen(screen_pixels);
    FrameState run;
    time_run(
        state, clock,
        [&] {
            run = FrameState{};
            drop_sync();
        },
        [&] {
            draw_frame(run, screen.data());
            benchmark::DoNotOptimize(screen.data());
        });
}

void BM_OpeningRun(benchmark::State& state) {
    time_part_run(state, opening_part, SongClock(0, opening::end_position), opening::draw_opening_frame);
}
BENCHMARK(BM_OpeningRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PicturesRun(benchmark::State& state) {
    time_part_run(state, pictures_part, SongClock(25, pictures::end_position), pictures::draw_pictures_frame);
}
BENCHMARK(BM_PicturesRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
