// The vga look drawn on the CPU, one frame per iteration, at the sizes a
// window or a capture uses: 1600x1200 (the faded look), 1920x1080 (nearly
// sharp), 2880x2160 and 3840x2160 (the full look). The frame is a varied
// picture, so no flat area makes the work look cheaper than it is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/video/vga_look.h"

namespace {

std::vector<uint16_t> varied_frame() {
    std::vector<uint16_t> frame(video::mode_width * video::mode_height);
    uint32_t state = 1;
    for (int y = 0; y < video::mode_height; ++y)
        for (int x = 0; x < video::mode_width; ++x) {
            state = state * 1103515245u + 12345u;
            frame[y * video::mode_width + x] =
                static_cast<uint16_t>(((x * 31 / 320) << 11) | ((y * 63 / 200) << 5) | ((state >> 16) & 31));
        }
    return frame;
}

void BM_VgaLook(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<uint16_t> frame = varied_frame();
    video::VgaLook look(width, height);
    std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    for (auto _ : state) {
        look.draw(frame.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);  // output pixels
}
BENCHMARK(BM_VgaLook)
    ->Args({1600, 1200})
    ->Args({1920, 1080})
    ->Args({2880, 2160})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// Making the plans for a size: once per window size or capture.
void BM_VgaLookPlans(benchmark::State& state) {
    for (auto _ : state) {
        video::VgaLook look(3840, 2160);
        benchmark::DoNotOptimize(&look);
    }
}
BENCHMARK(BM_VgaLookPlans)->Unit(benchmark::kMillisecond);

}  // namespace
