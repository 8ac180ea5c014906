// The one-keystroke wait behind console::wait_keystroke, on any file
// descriptor so it can be driven through a pseudo-terminal.
#pragma once

namespace console {

// On a terminal: one key in raw mode, the terminal's modes put back before
// returning. Escape alone is 27; cursor, function and other keys that send
// escape sequences are 0 (the whole sequence is consumed); Enter is 13.
// Not a terminal: one byte; end of input or a read error is 0.
int read_keystroke(int fd);

}  // namespace console
