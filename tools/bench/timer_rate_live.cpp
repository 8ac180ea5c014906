// The real-time timer's rate: 10 s of ticks from the player thread, with a
// module playing, on the first SDL output that opens (run with
// SDL_AUDIODRIVER=dummy where there is no sound card) and on the
// "No sound" device. Reports the rate (the slope of a least-squares line
// through all tick times, so one tick the system scheduled late does not
// skew it) against 70 Hz, and how late ticks came against that line: the
// median, and the worst, which on a busy machine is the scheduler's doing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/sound/live_settings.h"
#include "platform/sound/sound_library.h"
#include "busy_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int measured_ticks = 700;  // 10 s at 70 Hz
constexpr double nominal_hz = 70.0;

std::vector<Clock::time_point> tick_times(measured_ticks + 1);
std::atomic<int> ticks_seen{0};

void on_tick() {
    const int index = ticks_seen.load(std::memory_order_relaxed);
    if (index <= measured_ticks) tick_times[index] = Clock::now();
    ticks_seen.store(index + 1, std::memory_order_release);
}

void BM_TimerRate(benchmark::State& state, sound::OutputChoice output) {
    const sound_bench::ModuleFile file(sound_bench::busy_module(8, 30), "timer_rate.xm");
    for (auto _ : state) {
        sound::startup();
        sound::LiveSettings settings;
        settings.output = output;
        sound::set_live_settings(settings);
        sound::detect_device();
        sound::initialise();
        sound::Module* module = sound::load_module(file.path());
        if (module == nullptr) {
            state.SkipWithError("module did not load");
            break;
        }
        ticks_seen = 0;
        sound::set_timer_callbacks(70000, on_tick, nullptr);
        sound::Playback* playback = sound::play_module(module, 1);
        const Clock::time_point give_up = Clock::now() + std::chrono::seconds(15);
        while (ticks_seen.load(std::memory_order_acquire) <= measured_ticks && Clock::now() < give_up)
            sound::wait_timer(20);
        state.SetLabel(sound::output_in_use());
        sound::stop_module(playback);
        sound::free_module(module);
        sound::remove_timer_callbacks();
        sound::close();
        if (ticks_seen <= measured_ticks) {
            state.SkipWithError("the timer stopped");
            break;
        }

        // Tick times in seconds from the first, fitted to t = a + i / rate.
        std::vector<double> t(measured_ticks + 1);
        for (int i = 0; i <= measured_ticks; ++i)
            t[i] = std::chrono::duration<double>(tick_times[i] - tick_times[0]).count();
        const double n = measured_ticks + 1;
        double sum_i = 0, sum_t = 0, sum_ii = 0, sum_it = 0;
        for (int i = 0; i <= measured_ticks; ++i) {
            sum_i += i;
            sum_t += t[i];
            sum_ii += static_cast<double>(i) * i;
            sum_it += i * t[i];
        }
        const double slope = (n * sum_it - sum_i * sum_t) / (n * sum_ii - sum_i * sum_i);
        const double intercept = (sum_t - slope * sum_i) / n;
        std::vector<double> offsets_ms;
        for (int i = 0; i <= measured_ticks; ++i) offsets_ms.push_back(std::abs(t[i] - intercept - slope * i) * 1000);
        std::sort(offsets_ms.begin(), offsets_ms.end());

        const double rate = 1 / slope;
        state.counters["rate_hz"] = rate;
        state.counters["off_70hz_percent"] = (rate / nominal_hz - 1) * 100;
        state.counters["end_to_end_hz"] = measured_ticks / t[measured_ticks];
        state.counters["median_offset_ms"] = offsets_ms[offsets_ms.size() / 2];
        state.counters["worst_offset_ms"] = offsets_ms.back();
    }
}

BENCHMARK_CAPTURE(BM_TimerRate, first_output, sound::OutputChoice::detect)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimerRate, no_sound, sound::OutputChoice::no_sound)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
