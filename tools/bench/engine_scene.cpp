// MORVIK on the show's scene: render_scene of ZANDRIK.3DS along the 3D scene
// part's camera flight (per-frame median, 95th percentile and worst frame;
// target: median under 1 ms on one core) and the load of the scene file
// (target: under 20 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <vector>

#include "engine/loader.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "parts/scene3d.h"
#include "tools/inspect_flight.h"

namespace {

constexpr const char* scene_path = ZANDRIK_BIN_DIR "/ZANDRIK.3DS";

// Loading prints the hide keys' "Frame:" lines; they would flood the report.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::unique_ptr<Scene> load_part_scene() {
    auto scene = make_scene3d_scene();
    load_scene(*scene, scene_path, scene3d_element_name, file_type_3ds, 0, 0);
    return scene;
}

// One pass renders the flight's frames at every 5th tick of 2400 (about 34
// seconds of the part); each frame is timed on its own.
void BM_RenderSceneAlongFlight(benchmark::State& state) {
    std::unique_ptr<Scene> scene;
    {
        QuietStdout quiet;
        scene = load_part_scene();
    }
    make_camera(*scene, "Ca");
    Camera& camera = *scene->cameras[0];
    std::vector<uint16_t> frame(flight::pixels, 0);
    scene->frame_buffer = frame.data();
    std::vector<double> frame_ms;
    for (auto _ : state) {
        double pass = 0;
        for (uint32_t tick = 1; tick <= 2400; tick += 5) {
            place_flight_camera(camera, tick);
            const auto start = std::chrono::steady_clock::now();
            render_scene(*scene);  // the blend costs the same over any content: no clearing
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            frame_ms.push_back(took.count());
            pass += took.count();
        }
        benchmark::DoNotOptimize(frame.data());
        state.SetIterationTime(pass / 1000.0);
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_frame_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["p95_frame_ms"] = frame_ms[frame_ms.size() * 95 / 100];
    state.counters["worst_frame_ms"] = frame_ms.back();
}
BENCHMARK(BM_RenderSceneAlongFlight)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
    QuietStdout quiet;
    for (auto _ : state) {
        auto scene = load_part_scene();
        benchmark::DoNotOptimize(scene.get());
    }
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

}  // namespace
