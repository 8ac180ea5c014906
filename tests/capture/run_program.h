// Running the real programs from tests: started with chosen arguments and
// environment (and, for a test run as root, optionally as an unprivileged
// user), standard input from a string, standard output and error collected,
// killed at a time limit so a hang is a failure rather than a stuck test.
// Header-only, so the capture and the video tests share it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/x_display.h"

namespace test_run {

struct Launch {
    std::vector<std::string> argv;  // program path first
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
    std::string input;              // standard input, then end of input
    uid_t user = 0;                 // non-zero: run as this user and group (when we are root)
};

struct Outcome {
    bool timed_out = false;
    bool exited = false;
    int exit_code = -1;
    std::string out, err;
    double seconds = 0;  // from start to end
};

// A started program; finish() waits for it and collects what it wrote.
class Running {
public:
    explicit Running(const Launch& launch) : start_(std::chrono::steady_clock::now()) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        std::vector<char*> argv;
        for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            for (const std::string& name : launch.unset) unsetenv(name.c_str());
            for (const auto& [name, value] : launch.set) setenv(name.c_str(), value.c_str(), 1);
            if (launch.user != 0 && getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(launch.user) != 0 || setuid(launch.user) != 0))
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        // Input is small: it fits the pipe, so writing it cannot block.
        if (!launch.input.empty() && write(in[1], launch.input.data(), launch.input.size()) < 0) {
        }
        close(in[1]);
        out_fd_ = out[0];
        err_fd_ = err[0];
    }
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_fd_, err_fd_})
            if (fd >= 0) close(fd);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& err_so_far() const { return outcome_.err; }

    // Reads what the program wrote for up to `ms` milliseconds.
    void drain(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  until - std::chrono::steady_clock::now())
                                                  .count());
            if (left <= 0) return;
            pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            if (poll(fds, 2, left) <= 0) return;
            read_ready(fds[0], out_fd_, outcome_.out);
            read_ready(fds[1], err_fd_, outcome_.err);
        }
    }

    Outcome finish(int time_limit_ms) {
        const auto until = start_ + std::chrono::milliseconds(time_limit_ms);
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            drain(static_cast<int>(left.count()));
        }
        outcome_.timed_out = out_fd_ >= 0 || err_fd_ >= 0;
        int status = 0;
        // Output closed is not yet an end: wait for the exit within the limit too.
        while (!outcome_.timed_out && waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                outcome_.timed_out = true;
                break;
            }
            usleep(10000);
        }
        if (outcome_.timed_out) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        outcome_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        outcome_.exited = !outcome_.timed_out && WIFEXITED(status);
        outcome_.exit_code = outcome_.exited ? WEXITSTATUS(status) : -1;
        return outcome_;
    }

private:
    static void read_ready(const pollfd& watched, int& fd, std::string& text) {
        if (fd < 0 || (watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }

    std::chrono::steady_clock::time_point start_;
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    Outcome outcome_;
};

inline Outcome run(const Launch& launch, int time_limit_ms = 120000) {
    Running running(launch);
    return running.finish(time_limit_ms);
}

// Is `name` an executable on PATH?
inline bool on_path(const std::string& name) { return program_test::program_available(name.c_str()); }

}  // namespace test_run
