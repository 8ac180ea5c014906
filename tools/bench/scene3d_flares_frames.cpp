// Frame cost of the 3D scene part and the flares part. Each benchmark steps
// the ticks one per frame across the span of the show the phase covers and
// times every frame; the "median_us" counter is the median frame over that
// run, the figure to hold against the frame budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "parts/flares.h"
#include "parts/parts.h"
#include "parts/scene3d.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

// Song positions last 64 rows of 6 ticks at 125 BPM: 537.6 ticks at 70 Hz.
constexpr uint32_t flight_ticks = 2150;       // positions 11 to 14, before the zoom
constexpr uint32_t rings_start_tick = 2690;   // the flares part does not reset the ticks
constexpr uint32_t rings_ticks = 2150;        // positions 16 to 19
constexpr uint32_t rays_ticks = 2690;         // positions 20 to 24

struct LoadedPart {
    const DemoPart& part;
    explicit LoadedPart(const DemoPart& p) : part(p) { part.init(); }
    ~LoadedPart() { part.release(); }
};

void post_sync(uint8_t value) {
    deliver_sync(value);
}

// Times `frame` once per iteration and reports the median frame.
template <class Frame>
void time_frames(benchmark::State& state, Frame frame) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}

void BM_Scene3dFlightFrame(benchmark::State& state) {
    LoadedPart loaded(scene3d_part);
    std::vector<uint16_t> screen(screen_pixels);
    drop_sync();
    scene3d_start(screen.data());
    time_frames(state, [&] {
        scene3d_draw_frame(screen.data());
        scene3d_finish_frame();
        benchmark::DoNotOptimize(screen.data());
        frame_ticks = frame_ticks % flight_ticks + 1;
    });
}
BENCHMARK(BM_Scene3dFlightFrame)->Unit(benchmark::kMicrosecond);

// The logo zoom from its first window to the whole picture, with a flash.
void BM_Scene3dZoomFrame(benchmark::State& state) {
    LoadedPart loaded(scene3d_part);
    std::vector<uint16_t> screen(screen_pixels);
    uint32_t step = 0;
    time_frames(state, [&] {
        if (step % 300 == 0) {
            scene3d_start(screen.data());
            frame_ticks = flight_ticks;
            post_sync(0xC5);
        } else if (step % 300 == 100) {
            post_sync(0xC1);
        }
        scene3d_draw_frame(screen.data());
        scene3d_finish_frame();
        benchmark::DoNotOptimize(screen.data());
        frame_ticks = frame_ticks + 1;
        ++step;
    });
}
BENCHMARK(BM_Scene3dZoomFrame)->Unit(benchmark::kMicrosecond);

// range(0): 1 feedback mode, 0 trail mode with the square ring.
void BM_FlaresRingsFrame(benchmark::State& state) {
    LoadedPart loaded(flares_part);
    std::vector<uint16_t> screen(screen_pixels);
    const bool feedback = state.range(0) == 1;
    drop_sync();
    music_position = 16;
    flares::flares_start(screen.data());
    if (!feedback) {
        post_sync(1);
        flares::flares_rings_frame(screen.data());
        post_sync(2);
        flares::flares_rings_frame(screen.data());
    }
    uint32_t step = 0;
    time_frames(state, [&] {
        frame_ticks = rings_start_tick + step % rings_ticks;
        flares::flares_rings_frame(screen.data());
        benchmark::DoNotOptimize(screen.data());
        ++step;
    });
}
BENCHMARK(BM_FlaresRingsFrame)->ArgName("feedback")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FlaresRaysFrame(benchmark::State& state) {
    LoadedPart loaded(flares_part);
    std::vector<uint16_t> screen(screen_pixels);
    flares::flares_start(screen.data());
    flares::flares_start_rays();
    uint32_t step = 0;
    time_frames(state, [&] {
        frame_ticks = rings_start_tick + rings_ticks + step % rays_ticks;
        flares::flares_rays_frame(screen.data());
        benchmark::DoNotOptimize(screen.data());
        ++step;
    });
}
BENCHMARK(BM_FlaresRaysFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
