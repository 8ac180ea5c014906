#include "tests/support/x_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_runner.h"

namespace program_test {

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

XDisplay::XDisplay() {
    if (!program_available("Xvfb")) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        // -displayfd: Xvfb picks a free display number and writes it to fd when ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd watch{ready[0], POLLIN, 0};
    while (poll(&watch, 1, 10000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
}

XDisplay::~XDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool XDisplay::press_key_in_window(const std::string& title, const std::string& key, int time_limit_ms) {
    Command command;
    command.program = "/usr/bin/env";
    command.args = {"xdotool", "search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync", "key", key};
    command.environment.set = {{"DISPLAY", name_}};
    command.time_limit_ms = time_limit_ms;
    const Result result = run(command, "");
    return result.exited && result.exit_code == 0;
}

}  // namespace program_test
