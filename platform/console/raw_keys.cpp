// One key press's bytes, read through the platform's raw input (raw_input.h).
#include "platform/console/raw_keys.h"

#include "platform/console/raw_input.h"

namespace console {
namespace {

constexpr int sequence_byte_timeout_ms = 20;  // between the bytes of one sequence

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
