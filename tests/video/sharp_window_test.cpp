// The window's picture at exact 4:3 and still sharp, on screens of several
// sizes under a private X server without a window manager: the demo opens
// its window at the largest 4:3 size that leaves room for a frame, and the
// picture in it, grabbed from the screen, is 4:3 within 0.5 % with at most
// one blended column or row between two source pixels' blocks, whether SDL's
// renderer or the X server scales it. Left to choose under Xvfb, whose GL is
// a software rasteriser, the demo has the X server scale. And F11 there,
// with no window manager to grant fullscreen.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The private X server, with the key press this test needs: with no window
// manager, focus the window and type without waiting for a focus event.
struct Screen : program_test::XDisplay {
    Screen(int width, int height) : XDisplay(width, height) {}
    bool running() const {
        return XDisplay::running() && program_test::program_available("ffmpeg") &&
               program_test::program_available("xdotool");
    }
    bool press(const std::string& title, const std::string& key) const {
        const std::string id = window(title);
        return !id.empty() && xdotool({"windowfocus", id}) && xdotool({"key", key});
    }
    std::vector<uint8_t> grab(const std::string& path) const { return grab_screen(path); }
};

struct Picture {
    const std::vector<uint8_t>& rgb;
    int stride;  // screen width
    int x, y, width, height;
    const uint8_t* at(int px, int py) const { return rgb.data() + (static_cast<std::size_t>(py) * stride + px) * 3; }
    // Centre of source pixel (sx, sy)'s block.
    int column(int sx) const { return x + (2 * sx + 1) * width / 640; }
    int row(int sy) const { return y + (2 * sy + 1) * height / 400; }
};

// Along one line of block centres, the most pixels between two neighbouring
// centres that have neither block's colour.
int most_blended(const Picture& p, bool across) {
    int most = 0;
    const int lines = across ? 200 : 320, blocks = across ? 320 : 200;
    for (int line = 0; line < lines; line += 7) {
        for (int b = 0; b + 1 < blocks; ++b) {
            const int from = across ? p.column(b) : p.row(b), to = across ? p.column(b + 1) : p.row(b + 1);
            const auto pixel = [&](int i) { return across ? p.at(i, p.row(line)) : p.at(p.column(line), i); };
            const uint8_t* a = pixel(from);
            const uint8_t* z = pixel(to);
            int blended = 0;
            for (int i = from + 1; i < to; ++i)
                if (std::memcmp(pixel(i), a, 3) != 0 && std::memcmp(pixel(i), z, 3) != 0) ++blended;
            most = std::max(most, blended);
        }
    }
    return most;
}

constexpr const char* window_title = "Quillane's hypedemo";

// The demo and its data, with the short module, in a fresh directory.
class InstalledDemo {
public:
    InstalledDemo() {
        program_test::install(dir_, "zandrik", {"zandrik.dat", "ZANDRIK.3DS"});
        program_test::write_file(dir_.file("ZANDRIK.XM"), program_test::short_module());
    }
    const std::string& path() const { return dir_.path(); }

private:
    program_test::TempDir dir_;
};

// The demo on the screen with the window's default settings, silent; the
// renderer forced to `renderer` ("sdl" or "x11"), or left to choose ("").
program_test::Command demo_on(const Screen& screen, const std::string& dir, const std::string& renderer = "") {
    program_test::Command command;
    command.program = dir + "/zandrik";
    command.environment.set = {{"DISPLAY", screen.name()},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
    command.environment.unset = {"WAYLAND_DISPLAY", "ZANDRIK_SCALING", "ZANDRIK_PRESENT", "ZANDRIK_RENDERER"};
    if (!renderer.empty()) command.environment.set.emplace_back("ZANDRIK_RENDERER", renderer);
    command.time_limit_ms = 60000;
    return command;
}

struct SharpCase {
    int width, height;
    const char* renderer;
};

void PrintTo(const SharpCase& c, std::ostream* out) { *out << c.width << "x" << c.height << " " << c.renderer; }

class SharpWindow : public testing::TestWithParam<SharpCase> {};

TEST_P(SharpWindow, PictureIsFourToThreeAndItsBlocksStaySharp) {
    const auto [width, height, renderer] = GetParam();
    Screen screen(width, height);
    if (!screen.running()) GTEST_SKIP() << "Xvfb, xdotool or ffmpeg is not installed";
    const InstalledDemo demo;
    const std::string& dir = demo.path();
    program_test::Running running(demo_on(screen, dir, renderer), "x");
    ASSERT_TRUE(running.started());
    int rect[4] = {};
    ASSERT_TRUE(screen.window_rect(window_title, rect)) << "the window did not show";
    const int wx = rect[0], wy = rect[1], ww = rect[2], wh = rect[3];
    EXPECT_NEAR(ww * 3.0 / (wh * 4.0), 1.0, 0.005) << ww << "x" << wh;
    EXPECT_LE(wh, height);

    // A moment into the show, with something on screen (a frame may be black,
    // and a sanitizer build takes seconds for its first picture at 4K).
    std::vector<uint8_t> rgb;
    int left = width, right = -1, top = height, bottom = -1;
    for (int attempt = 0; attempt < 40 && right < 0; ++attempt) {
        std::this_thread::sleep_for(attempt == 0 ? 1500ms : 500ms);
        rgb = screen.grab(dir + "/screen.rgb");
        if (rgb.size() != static_cast<std::size_t>(width) * height * 3) continue;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
                if (p[0] + p[1] + p[2] == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    const program_test::Result result = running.finish();
    EXPECT_EQ(result.err.find("no XRender presentation"), std::string::npos) << result.err;
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3) << "no screen grab";
    // The picture stays inside the window, which is 4:3 within 0.5 %.
    ASSERT_GE(right, 0) << "nothing on screen";
    EXPECT_GE(left, wx);
    EXPECT_GE(top, wy);
    EXPECT_LT(right, wx + ww);
    EXPECT_LT(bottom, wy + wh);
    const Picture picture{rgb, width, wx, wy, ww, wh};
    const int columns = most_blended(picture, true), rows = most_blended(picture, false);
    EXPECT_LE(columns, 1) << "blended columns between blocks";
    EXPECT_LE(rows, 1) << "blended rows between blocks";
    std::printf("screen %dx%d, %s: picture %dx%d, %.4f of 4:3, at most %d blended column(s) and %d row(s) between blocks\n",
                width, height, renderer, ww, wh, ww * 3.0 / (wh * 4.0), columns, rows);
    if (const char* keep = std::getenv("SHARP_WINDOW_KEEP")) {
        std::ofstream out(std::string(keep) + "/" + std::to_string(width) + "-" + renderer + ".ppm", std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
}

// Each screen with SDL's renderer (GL, in software here) and with the X server's.
std::vector<SharpCase> sharp_cases() {
    std::vector<SharpCase> cases;
    for (const auto& [width, height] : {std::pair{1024, 768}, {1280, 1024}, {1920, 1080}, {3840, 2160}})
        for (const char* renderer : {"sdl", "x11"}) cases.push_back({width, height, renderer});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, SharpWindow, testing::ValuesIn(sharp_cases()), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" + info.param.renderer;
});

// CPU time (clock ticks) of the process's software-rasteriser threads (Mesa's
// llvmpipe names them llvmpipe-N) so far; -1 when it has none.
long rasteriser_ticks(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    long ticks = -1;
    while (const dirent* entry = readdir(dir)) {
        std::string comm;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/comm"), comm);
        if (comm.rfind("llvmpipe", 0) != 0) continue;
        std::string stat;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/stat"), stat);
        // After "(comm)": state is field 3, utime and stime fields 14 and 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n == 14) utime = std::stol(field);
            if (n == 15) stime = std::stol(field);
        }
        ticks = std::max(ticks, 0L) + utime + stime;
    }
    closedir(dir);
    return ticks;
}

// The rasteriser's CPU ticks over one second of the show, from a second
// after the window shows; -1 without rasteriser threads.
long rasteriser_ticks_while_playing(const Screen& screen, const std::string& dir, const std::string& renderer) {
    program_test::Running running(demo_on(screen, dir, renderer), "x");
    int rect[4] = {};
    if (!running.started() || !screen.window_rect(window_title, rect)) {
        ADD_FAILURE() << "the window did not show";
        return -1;
    }
    std::this_thread::sleep_for(1s);
    const long before = rasteriser_ticks(running.pid());
    std::this_thread::sleep_for(1s);
    const long after = rasteriser_ticks(running.pid());
    const program_test::Result result = running.finish();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return before < 0 || after < 0 ? -1 : after - before;
}

// Xvfb's GL is Mesa's software rasteriser: left to choose, the demo asks it
// its name and leaves the scaling to the X server, so the rasteriser's
// threads sit idle while the show plays; forced to SDL's renderer, they draw
// every picture (which shows the threads can be told apart at all).
TEST(RendererChoice, UnderXvfbTheXServerScalesUnlessSdlIsForced) {
    Screen screen(1024, 768);
    if (!screen.running()) GTEST_SKIP() << "Xvfb, xdotool or ffmpeg is not installed";
    const InstalledDemo demo;
    const std::string& dir = demo.path();
    const long chosen = rasteriser_ticks_while_playing(screen, dir, "");
    const long forced_sdl = rasteriser_ticks_while_playing(screen, dir, "sdl");
    if (forced_sdl < 5) GTEST_SKIP() << "no busy llvmpipe threads under SDL's renderer: this GL is not Mesa's llvmpipe";
    EXPECT_LE(chosen, 1) << "the software rasteriser drew while the demo chose its renderer (SDL's: " << forced_sdl
                         << " ticks)";
}

// Without a window manager X grants no fullscreen: F11 makes the window
// cover the screen itself, and the next F11 brings the window back, every time.
TEST(FullscreenWithoutWindowManager, EachF11TogglesBetweenScreenAndWindow) {
    Screen screen(1024, 768);
    if (!screen.running()) GTEST_SKIP() << "Xvfb, xdotool or ffmpeg is not installed";
    const InstalledDemo demo;
    const std::string& dir = demo.path();
    program_test::Running running(demo_on(screen, dir), "x");
    int windowed[4] = {}, now[4] = {};
    ASSERT_TRUE(screen.window_rect(window_title, windowed)) << "the window did not show";
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE("F11 press " + std::to_string(press));
        ASSERT_TRUE(screen.press(window_title, "F11"));
        const bool full = press % 2 == 1;
        bool seen = false;
        for (int attempt = 0; attempt < 40 && !seen; ++attempt) {
            std::this_thread::sleep_for(50ms);
            ASSERT_TRUE(screen.window_rect(window_title, now));
            seen = full ? now[2] == 1024 && now[3] == 768 : now[2] == windowed[2] && now[3] == windowed[3];
        }
        EXPECT_TRUE(seen) << now[2] << "x" << now[3];
    }
    const program_test::Result result = running.finish();
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

}  // namespace
