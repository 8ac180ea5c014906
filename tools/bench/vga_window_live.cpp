// What the window's scalings cost a changing frame at 1440x1080, 2880x2160
// and 3840x2160: the display's update on the show's thread (for the vga
// look: the look drawn on the CPU, packed and handed over), the CPU time of
// the whole process per update (SDL's renderer on a software GL draws on
// threads of its own), and the X server's (Xvfb's, read from /proc) per
// update. Needs a display with a screen at least 3840x2160, e.g.
//   xvfb-run -s "-screen 0 3840x2160x24" zandrik-bench-live --benchmark_filter=Window
// ZANDRIK_RENDERER=sdl or x11 chooses the presenter. The vga look is drawn
// on the CPU (vga 1) or by SDL's renderer's GL shader (vga 2, forced on a
// software GL too; `shader` counts the updates it drew, 1 when all): there
// the window's update is the frame's upload and the GL's four passes, which
// a software GL draws on threads of its own.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/gl_vga_live.h"
#include "platform/video/ptc.h"
#include "platform/video/video_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

double process_cpu_seconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The pid of the Xvfb whose command line names the display DISPLAY names; -1 when none.
pid_t x_server_pid() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return -1;
    const std::string name = std::string(display).substr(0, std::string(display).find('.'));
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::istringstream fields(all);
        for (std::string arg; std::getline(fields, arg, '\0');) args.push_back(arg);
        if (args.empty() || args[0].find("Xvfb") == std::string::npos) continue;
        if (std::find(args.begin(), args.end(), name) != args.end()) found = pid;
    }
    closedir(proc);
    return found;
}

// User and system CPU seconds of a process; 0 when it cannot be read.
double cpu_seconds_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(in, line)) return 0;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n == 14 || n == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A frame that changes everywhere from one update to the next.
void fill_frame(uint16_t* pixels, int frame) {
    uint32_t state = static_cast<uint32_t>(frame) * 2654435761u + 1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            state = state * 1103515245u + 12345u;
            pixels[y * 320 + x] = static_cast<uint16_t>(((x + frame) * 31 / 320 % 32) << 11 | (y * 63 / 200) << 5 |
                                                        ((state >> 16) & 31));
        }
}

// The window the display opened, at this size; false when the screen does not allow it.
bool resize_window(int width, int height) {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 10000 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
    if (window == nullptr) return false;
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, width, height);
    for (int attempt = 0; attempt < 300; ++attempt) {
        video::pump_events();
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        if (w == width && h == height) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Arguments: the window's width and height, and 0 for sharp 4:3, 1 for the
// vga look on the CPU or 2 for the vga look by the GL shader.
void BM_WindowUpdate(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const video::DisplaySettings previous = video::display_settings();
    video::DisplaySettings settings = video::settings_from_environment(video::DisplaySettings{});
    settings.scaling = state.range(2) != 0 ? video::Scaling::vga : video::Scaling::sharp_4_3;
    settings.vga_shader = state.range(2) == 2 ? video::VgaShader::gl : video::VgaShader::cpu;
    settings.present = video::PresentMode::every_tick;  // every update drawn
    settings.overlay = false;
    video::set_display_settings(settings);
    PTC display;
    if (!display.open(320, 200, ptc_format_class_16bit, -1, -1, -1)) {
        video::set_display_settings(previous);
        state.SkipWithError("no display (set DISPLAY, e.g. under Xvfb)");
        return;
    }
    if (!resize_window(width, height)) {
        video::set_display_settings(previous);
        state.SkipWithError("the window cannot have this size on this screen");
        return;
    }
    Surface surface(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    auto* pixels = static_cast<uint16_t*>(surface.lock(1));
    fill_frame(pixels, 0);
    surface.update();  // the first present at this size makes the look's plans; not measured
    const pid_t server = x_server_pid();
    const uint64_t shader_before = video::gl_vga_pictures_drawn();
    double worst_ms = 0, total_ms = 0, cpu = 0, server_cpu = 0;
    int frame = 0;
    for (auto _ : state) {
        fill_frame(pixels, ++frame);
        // The X server done with the last update first, as the show's frame wait finds it.
        for (video::pump_events(); video::display_busy(); video::pump_events())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double cpu_before = process_cpu_seconds(), server_before = cpu_seconds_of(server);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(surface.update());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Until the server has drawn it, for its share.
        for (video::pump_events(); video::display_busy(); video::pump_events())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        cpu += process_cpu_seconds() - cpu_before;
        server_cpu += cpu_seconds_of(server) - server_before;
        worst_ms = std::max(worst_ms, ms);
        total_ms += ms;
    }
    surface.unlock();
    display.close();
    video::set_display_settings(previous);
    const double n = static_cast<double>(state.iterations());
    state.counters["update_ms"] = total_ms / n;
    state.counters["worst_ms"] = worst_ms;
    state.counters["process_cpu_ms"] = cpu * 1000 / n;
    if (server > 0) state.counters["x_server_cpu_ms"] = server_cpu * 1000 / n;
    if (state.range(2) == 2)
        state.counters["shader"] = static_cast<double>(video::gl_vga_pictures_drawn() - shader_before) / n;
}
BENCHMARK(BM_WindowUpdate)
    ->ArgNames({"width", "height", "vga"})
    ->Args({1440, 1080, 0})
    ->Args({1440, 1080, 1})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({2880, 2160, 0})
    ->Args({2880, 2160, 1})
    ->Args({2880, 2160, 2})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 2})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace
