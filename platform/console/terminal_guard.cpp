// Puts the terminal back as the demo found it, on every way out: a normal
// exit and fatal_error (both through exit), and SIGINT, SIGTERM and SIGHUP.
// The key wait switches standard input to raw mode for a moment; a signal
// arriving then must not leave the user's shell without echo.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/console/console.h"

namespace console {
namespace {

constexpr int guarded_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int guarded_count = sizeof guarded_signals / sizeof guarded_signals[0];

struct TerminalGuard {
    termios saved{};
    volatile sig_atomic_t saved_valid = 0;
    volatile sig_atomic_t hushed = 0;  // echo is off for the show; typed keys are dropped on the way out
    bool installed = false;
    void (*earlier[guarded_count])(int) = {};  // a tool's own handler, run after the modes are back
};

TerminalGuard guard;

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Only when something changed: tcsetattr from a background job would stop
// the process with SIGTTOU. Async-signal-safe (tcgetattr, tcsetattr, memcmp).
void put_back_saved_modes() {
    if (!guard.saved_valid) return;
    if (guard.hushed) {
        tcflush(STDIN_FILENO, TCIFLUSH);  // what was typed during the show is not the shell's
        guard.hushed = 0;
    }
    termios now;
    if (tcgetattr(STDIN_FILENO, &now) == 0 && same_modes(now, guard.saved)) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &guard.saved);
}

void restore_and_exit(int signal_number) {
    put_back_saved_modes();
    for (int i = 0; i < guarded_count; ++i)
        if (guarded_signals[i] == signal_number && guard.earlier[i] != nullptr) guard.earlier[i](signal_number);
    _exit(1);
}

void restore_at_exit() { restore_terminal(); }

}  // namespace

void guard_terminal() {
    if (guard.installed) return;
    guard.installed = true;
    if (tcgetattr(STDIN_FILENO, &guard.saved) == 0) guard.saved_valid = 1;
    std::atexit(restore_at_exit);

    for (int i = 0; i < guarded_count; ++i) {
        const int signal_number = guarded_signals[i];
        struct sigaction current{};
        sigaction(signal_number, nullptr, &current);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (current.sa_handler == SIG_IGN) continue;
        if (current.sa_handler != SIG_DFL && (current.sa_flags & SA_SIGINFO) == 0) guard.earlier[i] = current.sa_handler;
        struct sigaction action{};
        action.sa_handler = restore_and_exit;
        sigemptyset(&action.sa_mask);
        for (int other : guarded_signals) sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
}

void hush_terminal() {
    // A background job changing the modes would be stopped by SIGTTOU.
    if (!guard.saved_valid || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    termios quiet = guard.saved;
    quiet.c_lflag &= ~(ECHO | ECHONL);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) guard.hushed = 1;
}

void restore_terminal() { put_back_saved_modes(); }

}  // namespace console
