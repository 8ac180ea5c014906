// What the on-screen display costs: drawing its text into its image (once
// for each new set of lines or window size), and the display's update with
// the overlay showing against without it, in the default window. Needs a
// display (run under Xvfb where there is none); ZANDRIK_RENDERER chooses
// the presenter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/overlay.h"
#include "platform/video/overlay_image.h"
#include "platform/video/ptc.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> viewer_lines = {"1:23.4 / 4:57.6", "opening", "position 12", "paused", "volume 70 %"};

// The image at a scale: 4 for a 720-line picture, 5 for 1080, 11 for 2160.
void BM_OverlayImage(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const video::OverlayImage image = video::draw_overlay_image(viewer_lines, scale);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_OverlayImage)->Arg(4)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);

// Updates of changing frames, the overlay showing (1) or not (0) all along;
// the X server's own time for them shows in its CPU time (Xvfb's, in /proc).
void BM_DisplayUpdateOverlay(benchmark::State& state) {
    PTC display;
    if (!display.open(320, 200, ptc_format_class_16bit, -1, -1, -1)) {
        state.SkipWithError("no display (set DISPLAY, e.g. under Xvfb)");
        return;
    }
    Surface surface(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    auto* pixels = static_cast<uint16_t*>(surface.lock(1));
    if (state.range(0) != 0) video::show_overlay(viewer_lines, std::chrono::hours(1));
    surface.update();  // the first present sets the renderer (and the overlay's image) up; not measured
    double worst_ms = 0, total_ms = 0;
    uint16_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint16_t>(i + frame * 33);
        // Each update drawn: the X server done with the last one first, as
        // the window's events (read as the show's frame wait does) tell.
        for (video::pump_events(); video::display_busy(); video::pump_events())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto start = Clock::now();
        benchmark::DoNotOptimize(surface.update());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        worst_ms = std::max(worst_ms, ms);
        total_ms += ms;
    }
    surface.unlock();
    state.counters["mean_ms"] = total_ms / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_DisplayUpdateOverlay)->Arg(0)->Arg(1)->Iterations(700)->Unit(benchmark::kMillisecond);

}  // namespace
