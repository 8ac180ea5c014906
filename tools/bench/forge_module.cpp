// Forge time of the soundtrack: synthesizing every instrument, composing the
// song and writing ZANDRIK.XM (target: well under 3 s).
#include <benchmark/benchmark.h>

#include "forge/forge.h"

static void forge_soundtrack(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> bytes = forge_module();
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}
BENCHMARK(forge_soundtrack)->Unit(benchmark::kMillisecond);
