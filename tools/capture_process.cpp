// The capture's process on a POSIX system: ioctl, getrusage and signals.
#include "tools/capture_process.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

void (*stop_first)() = nullptr;
const char* stop_note = "";

void stop_on_signal(int signal_number) {
    stop_first();
    if (write(STDERR_FILENO, stop_note, std::strlen(stop_note)) < 0) {
    }
    // Inside a handler the signal is blocked: unblocked, the default action
    // ends us at once, as the shell expects of Ctrl+C.
    std::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

}  // namespace

int terminal_columns(int fd, int fallback) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void stop_on_interruptions(void (*stop)(), const char* note) {
    stop_first = stop;
    stop_note = note;
    signal(SIGPIPE, SIG_IGN);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current{};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // nohup: stays ignored
        struct sigaction action{};
        action.sa_handler = stop_on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}
