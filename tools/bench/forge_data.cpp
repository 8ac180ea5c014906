// Forge time of the scene and of all three data files, as the build makes
// them (the pictures and the soundtrack alone: forge_pictures.cpp, forge_module.cpp).
#include <benchmark/benchmark.h>

#include "forge/forge.h"

namespace {

void BM_ForgeScene(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> bytes = forge_scene();
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}
BENCHMARK(BM_ForgeScene)->Unit(benchmark::kMillisecond);

void BM_ForgeAllData(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = forge_archive().size() + forge_module().size() + forge_scene().size();
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_ForgeAllData)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
