// Starting the real programs for tests: pipes or a pseudo-terminal, a time limit, the exit status.
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// Copies a program and its data files into a temporary directory and runs it as a child process
// whose streams the test holds. A Command becomes argument and environment arrays before the fork;
// Running then gives the child three pipes, while PtySession gives it a pseudo-terminal and a pipe
// for standard error. Output gathers in strings during the waits, so that a program is not held up
// by a full buffer. Both finish() methods reap the child, killing it at the deadline, and set pid_
// to -1, by which the destructors know that nothing is left to kill.
extern char** environ;

namespace program_test {
namespace fs = std::filesystem;

const std::vector<std::string> data_files = {"zandrik.dat", "ZANDRIK.XM", "ZANDRIK.3DS"};

void install(const TempDir& dir, const std::string& program, const std::vector<std::string>& files) {
    std::vector<std::string> all = files;
    all.insert(all.begin(), program);
    for (const std::string& name : all) {
        const fs::path from = fs::path(ZANDRIK_BIN_DIR) / name;
        // With an error code instead of an exception, a missing file is reported by name and the
        // remaining files are still copied.
        std::error_code error;
        fs::copy_file(from, dir.file(name), fs::copy_options::overwrite_existing, error);
        if (error) ADD_FAILURE() << "cannot copy " << from << ": " << error.message();
    }
    fs::permissions(dir.file(program), fs::perms::owner_all, fs::perm_options::add);
}

Environment headless_environment() {
    Environment environment;
    // Unset, so that no display or video driver of the tester's own session reaches the program.
    environment.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    environment.set = {{"SDL_AUDIODRIVER", "dummy"}};
    return environment;
}

namespace {

using Clock = std::chrono::steady_clock;

// argv and envp built before fork: the child only calls exec.
struct ExecArgs {
    std::vector<std::string> strings_argv, strings_env;
    std::vector<char*> argv, envp;

    // Copies this process's environment except for names the command sets or unsets, then appends
    // the set ones. A name in both lists therefore ends up set.
    explicit ExecArgs(const Command& command) {
        strings_argv.push_back(command.program);
        strings_argv.insert(strings_argv.end(), command.args.begin(), command.args.end());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& u : command.environment.unset) replaced |= u == name;
            for (const auto& s : command.environment.set) replaced |= s.first == name;
            if (!replaced) strings_env.push_back(entry);
        }
        for (const auto& [name, value] : command.environment.set) strings_env.push_back(name + "=" + value);
        // Pointers are taken only once both string vectors are complete: a later push_back could
        // move the strings and leave the pointers dangling. The null at the end of each array is
        // what execve stops at.
        for (auto& s : strings_argv) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : strings_env) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

}  // namespace

// Reads what is there; false at end of input.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    // One read per call, at most 4096 bytes, so callers loop. An interrupted or empty non-blocking
    // read counts as still open; a count of 0 or another error means the stream is finished.
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

namespace {

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative timeout as waiting for ever.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Only the field that applies is written: after a signal exit_code keeps its -1, after a normal
// exit signal keeps its 0.
void fill_status(Result& result, int status) {
    result.exited = WIFEXITED(status);
    if (result.exited) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

Running::Running(const Command& command, const std::string& input)
    : time_limit_ms_(command.time_limit_ms), start_(Clock::now()) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the program; the dup2 copies below do
    // not carry the flag. Were the program to inherit in[1], its own input would never reach an
    // end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    ExecArgs exec_args(command);
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own, numbered like the child, lets kill(-pid_) reach the
        // processes the program starts as well.
        setpgid(0, 0);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The user goes last: after setuid the process would no longer have the right to change
        // its groups. Exit code 126 marks a failure here, 127 a failed execve.
        if (command.user != 0 && getuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(command.user) != 0 || setuid(command.user) != 0))
            _exit(126);
        execve(exec_args.argv[0], exec_args.argv.data(), exec_args.envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or reading the output would never come to
    // an end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);  // a program that does not read its input
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    // Closing the only write end left is what gives the program its end of input.
    close(in[1]);
    out_ = out[0];
    err_ = err[0];
}

Running::~Running() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
        if (fd >= 0) close(fd);
}

void Running::drain(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (out_ >= 0 || err_ >= 0) {
        // poll skips negative descriptors, so a stream already closed and set to -1 needs no case
        // of its own.
        pollfd watch[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(watch, 2, remaining_ms(until)) <= 0) return;
        // Any event counts, not just POLLIN: a hangup without data must also lead to the read that
        // finds the end.
        if (watch[0].revents != 0 && !program_test::drain(out_, result_.out)) {
            close(out_);
            out_ = -1;
        }
        if (watch[1].revents != 0 && !program_test::drain(err_, result_.err)) {
            close(err_);
            err_ = -1;
        }
    }
}

void Running::send_signal(int signal_number) {
    // The guard matters: once finish() has set pid_ to -1, kill would address every process it may
    // signal.
    if (pid_ > 0) kill(pid_, signal_number);
}

Result Running::finish() {
    // A second call, or one after a failed start, returns the stored result without waiting.
    if (pid_ <= 0) return result_;
    const auto deadline = start_ + std::chrono::milliseconds(time_limit_ms_);
    while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) drain(remaining_ms(deadline));
    int status = 0;
    // Output closed is not yet an end: the exit must come within the limit too.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            result_.timed_out = true;
            // The group is killed, but only the program itself is waited for; status then tells of
            // SIGKILL unless it ended just before.
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(5000);
    }
    pid_ = -1;
    fill_status(result_, status);
    result_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    return result_;
}

Result run(const Command& command, const std::string& input) {
    Running running(command, input);
    return running.finish();
}

termios shell_modes() {
    termios modes{};
    // Starting from zeroed raw modes, only the flags named below are switched on, so the result
    // does not depend on the terminal the tests run in.
    cfmakeraw(&modes);
    modes.c_iflag |= ICRNL | IXON;
    modes.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    modes.c_cflag |= CS8 | CREAD;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1C;
    modes.c_cc[VERASE] = 0x7F;
    modes.c_cc[VKILL] = 0x15;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    cfsetispeed(&modes, B38400);
    cfsetospeed(&modes, B38400);
    return modes;  // OPOST stays off: output bytes arrive as written
}

// Compares field by field because the structure may hold padding; the line discipline and separate
// speed fields are left out.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtySession::PtySession(const Command& command, const termios& modes) {
    winsize size{25, 80, 0, 0};
    termios initial = modes;
    if (openpty(&master_, &slave_, nullptr, &initial, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    // openpty takes no close-on-exec flag, so it is set afterwards. The parent keeps slave_ open
    // on purpose: modes() and pending_input() ask it, and the master sees no hangup when the
    // program ends.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    ExecArgs exec_args(command);
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a terminal can take one as its controlling terminal, so
        // setsid comes before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(exec_args.argv[0], exec_args.argv.data(), exec_args.envp.data());
        _exit(127);
    }
    close(err[1]);
    err_ = err[0];
}

PtySession::~PtySession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, err_})
        if (fd >= 0) close(fd);
}

void PtySession::read_available(int wait_ms) {
    pollfd watch[2] = {{master_, POLLIN, 0}, {err_open_ ? err_ : -1, POLLIN, 0}};
    if (poll(watch, 2, wait_ms) <= 0) return;
    if (watch[0].revents & POLLIN) drain(master_, output_);
    // POLLHUP is included so that the end of standard error gets read and clears err_open_;
    // otherwise poll would return at once on every later call.
    if (watch[1].revents & (POLLIN | POLLHUP)) err_open_ = drain(err_, error_);
}

bool PtySession::wait_for_output(std::string_view text, int time_limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
    // Searches everything collected since the start, so text that has already appeared is found
    // without waiting.
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        read_available(std::min(remaining_ms(deadline), 20));
    }
    return true;
}

bool PtySession::wait_for_raw_mode(int time_limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
    while ((modes().c_lflag & ICANON) != 0) {
        if (Clock::now() >= deadline) return false;
        // Reading between the checks keeps the program from blocking on a full terminal buffer
        // before it changes the modes.
        read_available(5);
    }
    return true;
}

bool PtySession::wait_for_echo_off(int time_limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
    while ((modes().c_lflag & ECHO) != 0) {
        if (Clock::now() >= deadline) return false;
        read_available(5);
    }
    return true;
}

void PtySession::type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void PtySession::send_signal(int signal_number) { kill(pid_, signal_number); }

Result PtySession::finish(int time_limit_ms) {
    Result result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
    int status = 0;
    for (;;) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;
        if (Clock::now() >= deadline) {
            result.timed_out = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        read_available(10);
    }
    pid_ = -1;
    // What the program wrote before it ended is still in the terminal's buffer.
    for (std::size_t before = ~std::size_t{0}; before != output_.size() + error_.size();) {
        // A pass that adds no bytes ends the loop. The all-ones start value equals no real size,
        // so at least one pass runs.
        before = output_.size() + error_.size();
        read_available(0);
    }
    fill_status(result, status);
    result.out = output_;
    result.err = error_;
    return result;
}

int PtySession::pending_input() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

// Both ends share one set of modes, so asking the slave shows what the program has set.
termios PtySession::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

}  // namespace program_test
