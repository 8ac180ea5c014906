// The real-time display's update: one 320x200 RGB565 frame uploaded and
// presented at 4:3 in the default window. Needs a display (run under Xvfb
// where there is none). Reports the mean and the worst update against one
// refresh period of the display the window is on: update must never block
// longer than that.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/video/packed_pixels.h"
#include "platform/video/ptc.h"

namespace {

using Clock = std::chrono::steady_clock;

double refresh_ms() {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) return 1000.0 / mode.refresh_rate;
    return 1000.0 / 60;
}

void BM_DisplayUpdate(benchmark::State& state) {
    PTC display;
    if (!display.open(320, 200, ptc_format_class_16bit, -1, -1, -1)) {
        state.SkipWithError("no display (set DISPLAY, e.g. under Xvfb)");
        return;
    }
    Surface surface(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    auto* pixels = static_cast<uint16_t*>(surface.lock(1));
    surface.update();  // the first present sets the renderer up; not measured
    double worst_ms = 0, total_ms = 0;
    uint16_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint16_t>(i + frame * 33);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(surface.update());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        worst_ms = std::max(worst_ms, ms);
        total_ms += ms;
    }
    surface.unlock();
    state.counters["mean_ms"] = total_ms / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst_ms;
    state.counters["refresh_ms"] = refresh_ms();
}
// A frame widened for a 24-bit X visual, as the XRender presenter does for
// every new picture when the server keeps no 16-bit pixmaps.
void BM_PackPixels(benchmark::State& state) {
    std::vector<uint16_t> frame(64000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    std::vector<uint32_t> packed(frame.size());
    const video::PixelPacking packing = video::pixel_packing({16, 8, 0}, 0xFF000000u);
    for (auto _ : state) {
        video::pack_pixels(packing, frame.data(), packed.data(), frame.size());
        benchmark::DoNotOptimize(packed.data());
    }
}
BENCHMARK(BM_PackPixels)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DisplayUpdate)->Iterations(700)->Unit(benchmark::kMillisecond);

}  // namespace
