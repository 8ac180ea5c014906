// Xvfb on a display number of its own, and the xdotool and ffmpeg helpers around it.
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/program_runner.h"

namespace program_test {
namespace {

// Runs a virtual X server for a test and drives it with outside tools. The constructor starts Xvfb
// and learns the display number from a pipe; name_ then goes as DISPLAY to each xdotool call and
// as the input to ffmpeg. Windows are found by title, keys are sent to them, and a screen grab is
// scaled down to a 320x200 frame of 16-bit pixels. The destructor stops the processes started
// here.
constexpr int start_attempts = 5;

// Setting pid to -1 after the wait makes a second call do nothing.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

// Tries each PATH entry in turn and skips empty ones. In "/usr/bin:/bin" the first colon is at 8,
// so "/usr/bin" is tried, start becomes 9, and "/bin" is the last.
bool program_available(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

XDisplay::XDisplay(int width, int height) : width_(width), height_(height) {
    if (!program_available("Xvfb")) return;
    // Two servers starting at the same moment can pick the same number; the
    // loser ends with "server already active" before it says any: start again.
    for (int attempt = 0; attempt < start_attempts && !start_server(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1) + getpid() % 50));
}

// On false the constructor pauses and tries again, longer each time: 50 to 99 ms after the first
// failure, 100 to 149 after the second. The part taken from the process number helps to keep two
// test processes out of step.
bool XDisplay::start_server() {
    int ready[2];
    // Plain pipe, without close-on-exec: Xvfb has to inherit the write end, whose number it gets
    // as an argument.
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // -displayfd: Xvfb picks a free display number and writes it to fd when ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-br", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, an Xvfb that dies early gives end of file at once instead of
    // a 10 second wait.
    close(ready[1]);
    std::string number;
    pollfd watch{ready[0], POLLIN, 0};
    while (poll(&watch, 1, 10000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        stop(pid_);
        return false;
    }
    name_ = ":" + number;
    return true;
}

XDisplay::~XDisplay() {
    // The window manager is a client of the server, so it is stopped first.
    stop(window_manager_);
    stop(pid_);
}

bool XDisplay::xdotool(const std::vector<std::string>& args, std::string* out) const {
    Command command;
    // The command's program is executed without a PATH search, so env does the looking up.
    command.program = "/usr/bin/env";
    command.args = {"xdotool"};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.environment.set = {{"DISPLAY", name_}};
    command.time_limit_ms = 20000;
    const Result result = run(command, "");
    if (out != nullptr) *out = result.out;
    return result.exited && result.exit_code == 0;
}

bool XDisplay::press_key_in_window(const std::string& title, const std::string& key, int time_limit_ms) {
    Command command;
    command.program = "/usr/bin/env";
    // One chained xdotool call: the window that search waits for is the one the later steps focus
    // and send the key to. If none appears, the time limit ends the wait and the result is false.
    command.args = {"xdotool", "search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "key", key};
    command.environment.set = {{"DISPLAY", name_}};
    command.time_limit_ms = time_limit_ms;
    const Result result = run(command, "");
    return result.exited && result.exit_code == 0;
}

bool XDisplay::start_window_manager() {
    if (!program_available("openbox")) return false;
    window_manager_ = fork();
    if (window_manager_ == 0) {
        setenv("DISPLAY", name_.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // xdotool reads the desktop number only from a window manager that keeps it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Up to 100 tries with 50 ms between them, about 5 seconds plus the calls themselves.
        // After a failure window_manager_ stays set, so the destructor still stops the process.
        if (xdotool({"get_desktop"})) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string XDisplay::window(const std::string& title) const {
    std::string id;
    if (!xdotool({"search", "--sync", "--onlyvisible", "--name", title}, &id)) return "";
    // Several windows may match, one number per line; the first is taken.
    return id.substr(0, id.find('\n'));
}

bool XDisplay::press(const std::string& window, const std::string& keys) const {
    return xdotool({"windowfocus", "--sync", window, "key", keys});
}

bool XDisplay::window_rect(const std::string& title, int rect[4]) const {
    const std::string id = window(title);
    std::string geometry;
    if (id.empty() || !xdotool({"getwindowgeometry", "--shell", id}, &geometry)) return false;
    // Fills rect as left, top, width, height, the order grab_frame expects. The number after each
    // key ends at the line break, where stoi stops.
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const std::size_t at = geometry.find(key);
        if (at == std::string::npos) return false;
        *rect++ = std::stoi(geometry.substr(at + std::strlen(key)));
    }
    return true;
}

std::string XDisplay::window_size(const std::string& window) const {
    std::string text;
    xdotool({"getwindowgeometry", window}, &text);
    const std::size_t at = text.find("Geometry: ");
    // 10 is the length of "Geometry: ", so a line "Geometry: 640x400" gives "640x400". A failed
    // call leaves no such text and gives an empty string.
    return at == std::string::npos ? "" : text.substr(at + 10, text.find('\n', at) - at - 10);
}

std::vector<uint8_t> XDisplay::grab_screen(const std::string& path) const {
    if (!program_available("ffmpeg")) return {};
    Command command;
    command.program = "/usr/bin/env";
    command.args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "x11grab",
                    "-draw_mouse", "0", "-video_size", std::to_string(width_) + "x" + std::to_string(height_),
                    "-i", name_, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", path};
    command.time_limit_ms = 20000;
    // A run killed at its time limit keeps exit_code at -1 and so is refused here too.
    if (run(command, "").exit_code != 0) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint16_t> XDisplay::grab_frame(const int rect[4], const std::string& path) const {
    const int left = rect[0], top = rect[1], width = rect[2], height = rect[3];
    // Below 320x200 some frame pixels would have no screen pixel of their own, and a window partly
    // off the screen cannot be sampled whole.
    if (left < 0 || top < 0 || width < 320 || height < 200 || left + width > width_ || top + height > height_)
        return {};
    const std::vector<uint8_t> screen = grab_screen(path);
    // Three bytes per pixel without row padding; a short grab would make the indexing below run
    // past its end.
    if (screen.size() != static_cast<std::size_t>(width_) * height_ * 3) return {};
    std::vector<uint16_t> frame(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Samples the middle of each enlarged pixel. At width 640, x = 0 reads column 1 and x
            // = 319 reads column 639; at width 320 they read columns 0 and 319.
            const int sx = left + (2 * x + 1) * width / 640, sy = top + (2 * y + 1) * height / 400;
            const uint8_t* p = screen.data() + (static_cast<std::size_t>(sy) * width_ + sx) * 3;
            // 8-bit channels widened from 5 and 6 bits: the top bits are the frame's.
            frame[y * 320 + x] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        }
    return frame;
}

}  // namespace program_test
