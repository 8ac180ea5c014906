// Forge time of the pictures: drawing all 27 and coding each to its exact
// size in zandrik.dat (target: under 2 s).
#include <benchmark/benchmark.h>

#include "forge/forge.h"

static void forge_pictures(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> bytes = forge_archive();
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}
BENCHMARK(forge_pictures)->Unit(benchmark::kMillisecond);
