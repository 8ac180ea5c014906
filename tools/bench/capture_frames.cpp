// The capture tool's own work per frame, apart from the show: the frame
// hash, the H.264 frame's scaling into YUV 4:2:0, a PNG frame, a 1600x1200
// screenshot's scaling and a contact sheet. Frames are a varied picture
// built here, so no colour run makes the work look cheaper than it is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/video/frame_image.h"
#include "tools/capture_files.h"
#include "tools/capture_sheet.h"
#include "tools/capture_video.h"
#include "tools/capture_yuv.h"

namespace {

std::vector<uint16_t> test_frame() {
    std::vector<uint16_t> frame(capture_width * capture_height);
    uint32_t state = 1;
    for (int y = 0; y < capture_height; ++y)
        for (int x = 0; x < capture_width; ++x) {
            state = state * 1103515245u + 12345u;
            // Gradients with noise in the low bits: like the show's pictures.
            frame[y * capture_width + x] =
                static_cast<uint16_t>(((x * 31 / 320) << 11) | ((y * 63 / 200) << 5) | ((state >> 16) & 31));
        }
    return frame;
}

void BM_FrameHash(benchmark::State& state) {
    const std::vector<uint16_t> frame = test_frame();
    for (auto _ : state) benchmark::DoNotOptimize(frame_hash(frame.data()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture_frame_bytes));
}
BENCHMARK(BM_FrameHash);

// One H.264 frame: 1600x1200 (5x6 blocks), and 1920x1080 with bars.
void BM_YuvFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<uint16_t> frame = test_frame();
    YuvScaler scaler(width, height, video_picture(width, height, false));
    std::vector<uint8_t> out(scaler.frame_bytes());
    for (auto _ : state) {
        scaler.convert(frame.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);  // output pixels
}
BENCHMARK(BM_YuvFrame)->Args({1600, 1200})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_ScreenshotScale(benchmark::State& state) {
    const std::vector<uint16_t> frame = test_frame();
    for (auto _ : state) benchmark::DoNotOptimize(video::scale_frame(frame.data(), 1600, 1200).pixels.data());
}
BENCHMARK(BM_ScreenshotScale)->Unit(benchmark::kMicrosecond);

void BM_PngFrame(benchmark::State& state) {
    const std::vector<uint16_t> frame = test_frame();
    const std::string path = "/tmp/zandrik-bench-frame.png";
    std::string error;
    for (auto _ : state)
        if (!write_png_frame(path, frame.data(), error)) state.SkipWithError(error.c_str());
    std::remove(path.c_str());
}
BENCHMARK(BM_PngFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A window screenshot as F12 saves it: the frame at 1600x1200, a compact PNG.
void BM_Screenshot(benchmark::State& state) {
    const std::vector<uint16_t> frame = test_frame();
    const std::string path = "/tmp/zandrik-bench-shot.png";
    std::string error;
    for (auto _ : state)
        if (!video::write_png(path, video::scale_frame(frame.data(), 1600, 1200), false, error))
            state.SkipWithError(error.c_str());
    std::remove(path.c_str());
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

}  // namespace
