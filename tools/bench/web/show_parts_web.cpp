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
#include "tools/bench/show_part_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

using show_bench::part_count;
using show_bench::parts;

std::vector<double> frame_us[part_count];

// The data files forged into the directory the show reads them from.
bool forge_data() {
    const std::string path = data_file_path("");
    std::string failed_path;
    if (write_data_files(path.substr(0, path.size() - 1), failed_path)) return true;
    std::fprintf(stderr, "zandrik-bench-web: cannot write %s\n", failed_path.c_str());
    return false;
}


void print_part(int part) {
    std::vector<double> us = frame_us[part];
    const double window = show_bench::page_window_mean(us);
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
