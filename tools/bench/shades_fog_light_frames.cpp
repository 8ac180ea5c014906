// Frame cost of the shades, fog and light parts and of their inits, which run
// between two parts while the music plays on and the picture stands still.
// Each frame benchmark steps the ticks as the show does, one per frame, over
// a run's length; the median of the repetitions is the figure to read.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "parts/fog.h"
#include "parts/light.h"
#include "parts/parts.h"
#include "parts/shades.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

constexpr uint32_t run_ticks = 2100;  // 30 s, longer than any of the three runs

// Inits the part once for the whole benchmark and releases it at the end.
struct LoadedPart {
    const DemoPart& part;
    explicit LoadedPart(const DemoPart& p) : part(p) { part.init(); }
    ~LoadedPart() { part.release(); }
};

void BM_ShadesFrame(benchmark::State& state) {
    LoadedPart loaded(shades_part);
    std::vector<uint16_t> screen(screen_pixels);
    uint32_t t = 0;
    for (auto _ : state) {
        shades::draw_shades_frame(screen.data(), t);
        benchmark::DoNotOptimize(screen.data());
        t = (t + 1) % run_ticks;
    }
}
BENCHMARK(BM_ShadesFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// range(0): the song position, 31 for the colour waves, 34 for the particle fog.
void BM_FogFrame(benchmark::State& state) {
    LoadedPart loaded(fog_part);
    std::vector<uint16_t> screen(screen_pixels, 0xFFFF);
    const auto position = static_cast<uint32_t>(state.range(0));
    fog::start_fog_run();
    uint32_t t = 0;
    for (auto _ : state) {
        fog::draw_fog_frame(screen.data(), t, position);
        benchmark::DoNotOptimize(screen.data());
        t = (t + 1) % run_ticks;
    }
}
BENCHMARK(BM_FogFrame)->Arg(31)->Arg(34)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// range(0), range(1): the events that pick the texture and light modes;
// every eighth frame carries one more event, so the band flashes.
void BM_LightFrame(benchmark::State& state) {
    LoadedPart loaded(light_part);
    std::vector<uint16_t> screen(screen_pixels);
    drop_sync();
    light::start_light_run();
    const uint8_t modes[] = {static_cast<uint8_t>(state.range(0)), static_cast<uint8_t>(state.range(1))};
    for (uint8_t event : modes) {
        deliver_sync(event);
        light::draw_light_frame(screen.data(), 0);
    }
    uint32_t t = 0;
    for (auto _ : state) {
        if (t % 8 == 0) {
            deliver_sync(0x02);
        }
        light::draw_light_frame(screen.data(), t);
        benchmark::DoNotOptimize(screen.data());
        t = (t + 1) % run_ticks;
    }
    drop_sync();
}
BENCHMARK(BM_LightFrame)
    ->ArgNames({"texture", "light"})
    ->Args({0xF0, 0xB0})   // radius texture, still light
    ->Args({0xF1, 0xB1})   // tunnel texture, tunnel light
    ->Args({0xF2, 0xB2})   // interference, radius light: the heaviest frame
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The per-pixel lighting passes alone, over picture-like layers: smooth
// ramps with a little fixed pseudo-random noise, so neighbouring pixels read
// nearby table entries as the show's mapped pictures do.
std::vector<uint8_t> picture_bytes(int width, int height, uint32_t seed) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            bytes[y * width + x] = static_cast<uint8_t>(x / 2 + y + (seed >> 28));
        }
    }
    return bytes;
}

void BM_MixLightLayers(benchmark::State& state) {
    const std::vector<uint8_t> light = picture_bytes(screen_width, screen_height, 1);
    const std::vector<uint8_t> texels = picture_bytes(screen_width, screen_height, 2);
    const std::vector<uint16_t> levels(light::level_count * 256, 0x1234);
    std::vector<uint16_t> mixed(screen_pixels);
    for (auto _ : state) {
        light::mix_light_layers(mixed.data(), light.data(), texels.data(), levels.data(), 0);
        benchmark::DoNotOptimize(mixed.data());
    }
}
BENCHMARK(BM_MixLightLayers)->Unit(benchmark::kMicrosecond);

void BM_ApplyLightStrip(benchmark::State& state) {
    const std::vector<uint8_t> texels = picture_bytes(screen_width, screen_height, 3);
    const std::vector<uint8_t> strip = picture_bytes(shades::strip_width, screen_height, 4);
    const std::vector<uint16_t> levels(shades::level_count * 256, 0x1234);
    uint8_t widths[screen_height];
    shades::build_row_widths(widths);
    std::vector<uint16_t> frame(screen_pixels);
    for (auto _ : state) {
        shades::apply_light_strip(frame.data(), texels.data(), strip.data(), levels.data(), widths,
                                  shades::strip_bias);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_ApplyLightStrip)->Unit(benchmark::kMicrosecond);

// The three inits the show runs after the picture sequence, in its order.
void BM_MidShowInits(benchmark::State& state) {
    for (auto _ : state) {
        light_part.init();
        fog_part.init();
        shades_part.init();
        state.PauseTiming();
        shades_part.release();
        fog_part.release();
        light_part.release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MidShowInits)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
