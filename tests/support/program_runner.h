// Running the real programs for tests: each in a fresh temporary directory
// holding a copy of the binary and the data files it needs, with standard
// input from a pipe or a pseudo-terminal, output collected, and a time limit
// after which the program is killed (a hang is a failure, not a stuck test).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_files.h"

namespace program_test {

// The data files the demo reads, beside the binary.
extern const std::vector<std::string> data_files;

// Copies build/bin/<program> and the given data files from build/bin into dir.
void install(const TempDir& dir, const std::string& program, const std::vector<std::string>& files);

struct Environment {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
};

// The demo without any display or sound device around it.
Environment headless_environment();

struct Result {
    bool timed_out = false;
    bool exited = false;  // false: ended by a signal (or killed at the time limit)
    int exit_code = -1;
    int signal = 0;
    std::string out, err;
    double seconds = 0;  // from start to end
};

struct Command {
    std::string program;  // full path
    std::vector<std::string> args;
    Environment environment;
    int time_limit_ms = 60000;
    uid_t user = 0;  // non-zero: run as this user and group (when the test runs as root)
};

// A program started with standard input from a pipe holding `input` (then
// end of input), its output collected while the test goes on.
class Running {
public:
    Running(const Command& command, const std::string& input);
    ~Running();  // a program still running is killed
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }  // the program's own process
    const std::string& err_so_far() const { return result_.err; }
    void drain(int ms);  // reads what the program writes for up to `ms` milliseconds
    void send_signal(int signal_number);  // to the program alone, as a terminal's Ctrl+C reaches it
    // Waits for the end, killing the program (and its process group) at the
    // command's time limit counted from the start.
    Result finish();

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int time_limit_ms_;
    std::chrono::steady_clock::time_point start_;
    Result result_;
};

// Runs the program to its end: Running(command, input).finish().
Result run(const Command& command, const std::string& input);

// The program with a pseudo-terminal as standard input and output (its
// controlling terminal, in the modes given); standard error is a pipe.
class PtySession {
public:
    PtySession(const Command& command, const termios& modes);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    bool wait_for_output(std::string_view text, int time_limit_ms = 30000);
    bool wait_for_raw_mode(int time_limit_ms = 30000);  // the program turned line editing off
    bool wait_for_echo_off(int time_limit_ms = 30000);  // the program turned echo off (line editing may stay)
    void type(std::string_view bytes);
    void send_signal(int signal_number);
    Result finish(int time_limit_ms = 30000);  // waits for the end (kills at the limit)
    termios modes() const;                     // the terminal's modes now
    int pending_input() const;                 // bytes typed that nobody has read
    const std::string& output() const { return output_; }

private:
    void read_available(int wait_ms);
    pid_t pid_ = -1;
    int master_ = -1, slave_ = -1, err_ = -1;
    bool err_open_ = true;
    std::string output_, error_;
};

// Terminal modes as a shell leaves them, with output passed through as it is
// (no "\n" to "\r\n"), so tests can compare exact bytes.
termios shell_modes();
bool same_modes(const termios& a, const termios& b);

}  // namespace program_test
