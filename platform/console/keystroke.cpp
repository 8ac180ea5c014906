// The one-keystroke wait on a file descriptor: raw mode, one read, the terminal put back.
#include "platform/console/keystroke.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

constexpr int key_none = 0;  // the BIOS character code of cursor and function keys
constexpr int sequence_byte_timeout_ms = 20;  // between the bytes of one sequence

bool input_within(int fd, int timeout_ms) {
    pollfd watch{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&watch, 1, timeout_ms);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

// One byte, or -1 at end of input or on an error.
int read_byte(int fd) {
    unsigned char byte;
    for (;;) {
        const ssize_t count = read(fd, &byte, 1);
        if (count == 1) return byte;
        if (count == 0 || errno != EINTR) return -1;
    }
}

int read_byte_within(int fd, int timeout_ms) {
    return input_within(fd, timeout_ms) ? read_byte(fd) : -1;
}

// After "ESC": CSI sequences ("ESC [ params final") end with a byte from
// 0x40 to 0x7E, SS3 ones ("ESC O x", F1 to F4 on many terminals) take one
// more byte, and Alt+key is "ESC key".
void skip_escape_sequence(int fd, int second) {
    if (second == '[') {
        for (int byte = read_byte_within(fd, sequence_byte_timeout_ms);
             byte >= 0 && !(byte >= 0x40 && byte <= 0x7E);
             byte = read_byte_within(fd, sequence_byte_timeout_ms)) {
        }
    } else if (second == 'O') {
        read_byte_within(fd, sequence_byte_timeout_ms);
    }
}

// A UTF-8 character sends its continuation bytes right after its lead byte.
void skip_utf8_continuation(int fd, int lead) {
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (int i = 0; i < extra; ++i)
        if (read_byte_within(fd, sequence_byte_timeout_ms) < 0) return;
}

int read_terminal_key(int fd) {
    const int first = read_byte(fd);
    if (first < 0) return key_none;
    if (first != key_escape) {
        skip_utf8_continuation(fd, first);
        return first;
    }
    const int second = read_byte_within(fd, escape_sequence_timeout_ms);
    if (second < 0) return key_escape;
    skip_escape_sequence(fd, second);
    return key_none;
}

}  // namespace

int read_keystroke(int fd) {
    termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        const int byte = read_byte(fd);
        return byte < 0 ? key_none : byte;
    }
    // Raw input: no line editing, no echo, Enter as the carriage return the
    // BIOS reported. Signals stay on, so Ctrl+C still ends the demo.
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    const int key = read_terminal_key(fd);
    tcsetattr(fd, TCSANOW, &saved);
    return key;
}

}  // namespace console
