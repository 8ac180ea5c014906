// The one-keystroke wait on a file descriptor: raw mode, one key press, the terminal put back.
#include "platform/console/keystroke.h"

#include <cstdint>

#include "platform/console/raw_keys.h"

namespace console {

namespace {
constexpr int key_none = 0;  // the BIOS character code of cursor and function keys
}

int read_keystroke(int fd) {
    // Signals stay on, so Ctrl+C still ends the demo.
    const RawMode raw(fd, CtrlC::ends_program);
    if (!raw.active()) {
        const int byte = read_byte(fd);
        return byte < 0 ? key_none : byte;
    }
    uint8_t bytes[16];
    const std::size_t count = read_key_press(fd, bytes);
    if (count == 0) return key_none;
    if (bytes[0] == key_escape) return count == 1 ? key_escape : key_none;
    return bytes[0];
}

}  // namespace console
