// The one-keystroke wait behind console::wait_keystroke, on any file
// descriptor so it can be driven through a pseudo-terminal.
#pragma once

namespace console {

constexpr int key_escape = 27;

// How long after an Escape byte the rest of an escape sequence may arrive;
// a lone Escape is told apart from a cursor key by this silence.
constexpr int escape_sequence_timeout_ms = 50;

// On a terminal: one key in raw mode, the terminal's modes put back before
// returning. Escape alone is 27; cursor, function and other keys that send
// escape sequences are 0 (the whole sequence is consumed); Enter is 13.
// Not a terminal: one byte; end of input or a read error is 0.
int read_keystroke(int fd);

}  // namespace console
