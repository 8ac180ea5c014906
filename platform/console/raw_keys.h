// The terminal's raw key input, shared by the one-keystroke wait and the
// sound set-up menu: raw mode held by a guard, and the bytes of one key press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace console {

constexpr int key_escape = 27;

// How long after an Escape byte the rest of an escape sequence may arrive;
// a lone Escape is told apart from a cursor key by this silence.
constexpr int escape_sequence_timeout_ms = 50;

// What Ctrl+C does while raw mode holds: end the program through SIGINT, or
// arrive as the key 3 for the caller to read.
enum class CtrlC { ends_program, is_key };

// Raw input on fd's terminal for the guard's lifetime: no line editing, no
// echo, Enter as the carriage return the BIOS reported. The modes found are
// put back when it ends. On anything but a terminal it does nothing.
class RawMode {
public:
    RawMode(int fd, CtrlC ctrl_c);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return active_; }

private:
    struct SavedModes;  // the terminal's modes found, put back at the end
    int fd_;
    std::unique_ptr<SavedModes> saved_;
    bool active_ = false;
};

// One byte, read again after a signal's interruption; -1 at end of input
// or on a read error.
int read_byte(int fd);

// The bytes one key press sends: a character with its UTF-8 continuation
// bytes, a lone Escape, or a whole escape sequence (CSI "ESC [ params final",
// SS3 "ESC O x", Alt+key "ESC key"). A sequence longer than the buffer is
// still consumed whole; what fits is kept. Returns how many bytes were kept:
// 0 at end of input or on a read error.
std::size_t read_key_press(int fd, std::span<uint8_t> buffer);

}  // namespace console
