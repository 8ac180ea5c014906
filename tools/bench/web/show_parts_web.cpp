// zandrik-bench-web: the whole show on the offline clock in WebAssembly, run
// by node, timed as the native BM_ShowPartFrame times it (tools/bench/
// show_parts.cpp): each part's frame cost, the time from one display update
// to the next (the part's drawing and the sound of that frame), its mean,
// min, median and 99th percentile. The data are forged in memory first, as
// the page does. With --part N (0..6) only that part's line is printed.
//
// usage: node zandrik-bench-web.js [--part N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forge/forge.h"
#include "platform/sound/offline_audio.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "show/sequence.h"

namespace {

using Clock = std::chrono::steady_clock;

// The parts in show order and the song position each runs to, as in
// tools/bench/show_parts.cpp; the light part runs until the song wraps.
struct PartEnd {
    const char* name;
    uint32_t end_position;
};
constexpr PartEnd parts[] = {{"opening", 11}, {"scene3d", 16}, {"flares", 25}, {"pictures", 27},
                             {"shades", 31},  {"fog", 36},     {"light", 0}};
constexpr int part_count = sizeof parts / sizeof parts[0];

std::vector<double> frame_us[part_count];

// The data files forged into the directory the show reads them from.
bool forge_data() {
    const std::string path = data_file_path("");
    std::string failed_path;
    if (write_data_files(path.substr(0, path.size() - 1), failed_path)) return true;
    std::fprintf(stderr, "zandrik-bench-web: cannot write %s\n", failed_path.c_str());
    return false;
}

// The stretch tests/web/page_figures.js plays in each part, 5 s from 2 s in
// (the native BM_ShowPartFrame's page_window_us).
constexpr size_t window_first = 140;
constexpr size_t window_frames = 350;

double window_mean(const std::vector<double>& us) {
    if (us.size() < window_first + window_frames) return 0;
    double total = 0;
    for (size_t i = window_first; i < window_first + window_frames; ++i) total += us[i];
    return total / window_frames;
}

void print_part(int part) {
    std::vector<double> us = frame_us[part];
    const double window = window_mean(us);
    if (us.empty()) {
        std::printf("%-9s no frames\n", parts[part].name);
        return;
    }
    std::sort(us.begin(), us.end());
    double total = 0;
    for (double u : us) total += u;
    std::printf("%-9s mean %6.1f us  min %6.1f  median %6.1f  p99 %6.1f  %zu frames; from 2 s in for 5 s: mean %6.1f us\n",
                parts[part].name, total / us.size(), us.front(), us[us.size() / 2],
                us[std::min(us.size() - 1, us.size() * 99 / 100)], us.size(), window);
}

}  // namespace

int main(int argc, char** argv) {
    int only = -1;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--part") == 0 && i + 1 < argc) {
            only = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end != '\0' || only < 0 || only >= part_count) only = -2;
        } else {
            only = -2;
        }
        if (only == -2) {
            std::fprintf(stderr, "zandrik-bench-web: bad argument %s (usage: [--part 0..%d])\n", argv[i],
                         part_count - 1);
            return 1;
        }
    }
    if (!forge_data()) return 1;

    int part = 0;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    uint64_t frames = 0;
    video::set_frame_sink([&](const uint16_t*) {
        const Clock::time_point now = Clock::now();
        frame_us[part].push_back(std::chrono::duration<double, std::micro>(now - last).count());
        last = now;
        ++frames;
        // A part ends after the update at which the song reached its end.
        if (part + 1 < part_count && music_position >= parts[part].end_position) ++part;
    });
    sound::set_offline_settings(sound::OfflineSettings{});
    char name[] = "zandrik";
    char* show_argv[] = {name, nullptr};
    if (demo_main(1, show_argv) != 0) {
        std::fprintf(stderr, "zandrik-bench-web: the show did not run to its end\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    video::set_frame_sink(nullptr);

    std::printf("whole show %.2f s, %llu frames, %.1fx real time\n", seconds,
                static_cast<unsigned long long>(frames), frames / 70.0 / seconds);
    for (int p = 0; p < part_count; ++p)
        if (only < 0 || only == p) print_part(p);
    return 0;
}
