// Raw key input on a file descriptor: the mode guard and one key press's bytes.
#include "platform/console/raw_keys.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace console {
namespace {

constexpr int sequence_byte_timeout_ms = 20;  // between the bytes of one sequence

bool input_within(int fd, int timeout_ms) {
    pollfd watch{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&watch, 1, timeout_ms);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

int read_byte_within(int fd, int timeout_ms) { return input_within(fd, timeout_ms) ? read_byte(fd) : -1; }

// The bytes of one key press as they arrive, kept while the buffer has room.
class KeyBytes {
public:
    explicit KeyBytes(std::span<uint8_t> buffer) : buffer_(buffer) {}
    void add(int byte) {
        if (kept_ < buffer_.size()) buffer_[kept_++] = static_cast<uint8_t>(byte);
    }
    std::size_t kept() const { return kept_; }

private:
    std::span<uint8_t> buffer_;
    std::size_t kept_ = 0;
};

// After "ESC" and its second byte: CSI sequences end with a byte from 0x40
// to 0x7E, SS3 ones (F1 to F4 on many terminals) take one more byte, and
// Alt+key is complete.
void read_escape_sequence(int fd, int second, KeyBytes& bytes) {
    if (second == '[') {
        for (int byte = read_byte_within(fd, sequence_byte_timeout_ms); byte >= 0;
             byte = read_byte_within(fd, sequence_byte_timeout_ms)) {
            bytes.add(byte);
            if (byte >= 0x40 && byte <= 0x7E) return;
        }
    } else if (second == 'O') {
        const int byte = read_byte_within(fd, sequence_byte_timeout_ms);
        if (byte >= 0) bytes.add(byte);
    }
}

// A UTF-8 character sends its continuation bytes right after its lead byte.
void read_utf8_continuation(int fd, int lead, KeyBytes& bytes) {
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (int i = 0; i < extra; ++i) {
        const int byte = read_byte_within(fd, sequence_byte_timeout_ms);
        if (byte < 0) return;
        bytes.add(byte);
    }
}

}  // namespace

int read_byte(int fd) {
    unsigned char byte;
    for (;;) {
        const ssize_t count = read(fd, &byte, 1);
        if (count == 1) return byte;
        if (count == 0 || errno != EINTR) return -1;
    }
}

RawMode::RawMode(int fd, CtrlC ctrl_c) : fd_(fd) {
    if (tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    if (ctrl_c == CtrlC::is_key) raw.c_lflag &= ~ISIG;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawMode::~RawMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
}

std::size_t read_key_press(int fd, std::span<uint8_t> buffer) {
    KeyBytes bytes(buffer);
    const int first = read_byte(fd);
    if (first < 0) return 0;
    bytes.add(first);
    if (first != key_escape) {
        read_utf8_continuation(fd, first, bytes);
        return bytes.kept();
    }
    const int second = read_byte_within(fd, escape_sequence_timeout_ms);
    if (second < 0) return bytes.kept();
    bytes.add(second);
    read_escape_sequence(fd, second, bytes);
    return bytes.kept();
}

}  // namespace console
