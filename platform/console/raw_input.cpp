// Raw key input on a Unix terminal: the mode guard, one byte, and the wait
// for input with a timeout.
#include "platform/console/raw_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console/raw_keys.h"

namespace console {

// Waiting and reading both start over when a signal interrupts them, while the mode guard saves
// the terminal's modes before changing a copy.
bool input_within(int fd, int timeout_ms) {
    pollfd watch{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&watch, 1, timeout_ms);
        // A hang-up or error counts as ready too: the read that follows reports it.
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

int read_byte(int fd) {
    unsigned char byte;
    for (;;) {
        const ssize_t count = read(fd, &byte, 1);
        if (count == 1) return byte;
        if (count == 0 || errno != EINTR) return -1;
    }
}

struct RawMode::SavedModes {
    termios modes{};
};

RawMode::RawMode(int fd, CtrlC ctrl_c) : fd_(fd), saved_(std::make_unique<SavedModes>()) {
    if (tcgetattr(fd, &saved_->modes) != 0) return;
    termios raw = saved_->modes;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    if (ctrl_c == CtrlC::is_key) raw.c_lflag &= ~ISIG;
    // Without ICRNL Enter stays 13 instead of becoming 10; without IXON Ctrl+S arrives as 19
    // rather than stopping output.
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    // A read blocks until one byte is there, with no timer of its own, so timed waits call
    // input_within first.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawMode::~RawMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_->modes);
}

}  // namespace console
