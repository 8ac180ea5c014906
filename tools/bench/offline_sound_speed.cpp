// The offline clock's speed: 5 minutes of a module played frame by frame at
// 70 frames per second, rendering every sample at 48000 Hz stereo and
// running every timer period, as the capture tool does: a busy module built
// here (every channel strikes a note every other row) and the show's own
// ZANDRIK.XM. Reports how many times faster than real time it runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/sound/offline_audio.h"
#include "platform/sound/sound_library.h"
#include "busy_module.h"

namespace {

constexpr double show_seconds = 300;
constexpr int frames_per_second = 70;

uint32_t ticks = 0;
void on_tick() { ++ticks; }

void play_five_minutes(benchmark::State& state, const char* module_path) {
    uint64_t sunk = 0;
    double seconds = 0;
    for (auto _ : state) {
        sound::OfflineSettings settings;
        settings.frames_per_second = frames_per_second;
        settings.audio_sink = [&sunk](const int16_t*, std::size_t frames) { sunk += frames; };
        sound::set_offline_settings(settings);
        const auto start = std::chrono::steady_clock::now();
        sound::startup();
        sound::Module* module = sound::load_module(module_path);
        if (module == nullptr) {
            state.SkipWithError("module did not load");
            break;
        }
        ticks = 0;
        sound::set_timer_callbacks(70000, on_tick, nullptr);
        sound::Playback* playback = sound::play_module(module, 1);
        for (int frame = 0; frame < show_seconds * frames_per_second; ++frame) sound::wait_timer(0);
        sound::stop_module(playback);
        sound::free_module(module);
        sound::remove_timer_callbacks();
        sound::close();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sound::set_offline_settings({});
    state.counters["times_real_time"] = show_seconds * state.iterations() / seconds;
    state.counters["ticks"] = ticks;
    state.counters["frames_rendered"] = static_cast<double>(sunk) / state.iterations();
}

void BM_OfflineBusyModule(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const sound_bench::ModuleFile file(sound_bench::busy_module(channels, show_seconds), "offline.xm");
    play_five_minutes(state, file.path());
}

void BM_OfflineShowModule(benchmark::State& state) {
    play_five_minutes(state, (std::string(ZANDRIK_BIN_DIR) + "/ZANDRIK.XM").c_str());
}

BENCHMARK(BM_OfflineBusyModule)->Arg(16)->Arg(32)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_OfflineShowModule)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
