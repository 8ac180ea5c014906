// Our stand-in for the BIOS text screen, the BIOS keystroke wait and DOS
// console output, on a Unix terminal.
#pragma once

#include <string_view>

namespace console {

// Clears the terminal (80x25 text mode on the PC). Does nothing when standard
// output is not a terminal.
void set_text_mode();

// Writes text as the DOS character set shows it: on a UTF-8 terminal the
// byte 0xFE is the small filled square U+25A0; otherwise bytes pass as they are.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends all console text, as the demo wrote it, to `sink` instead of standard
// output (null: standard output again); text mode then leaves the terminal
// alone. For tools whose own standard output is not the show's.
void set_output(void (*sink)(std::string_view text));

// Waits for one keystroke and returns its character code: 27 for Escape
// alone, 0 for cursor and function keys. When standard input is not a
// terminal it reads one byte, and end of input counts as a key (code 0).
// The offline backend returns at once without reading.
int wait_keystroke();

// Saves the terminal modes and restores them on every way out: normal exit,
// fatal error, SIGINT, SIGTERM and SIGHUP. Called once at start-up. A
// handler for those signals installed before still runs, after the restore.
void guard_terminal();
// While the show runs keys typed in the terminal are not echoed (the show
// hears its window), and restore_terminal drops them unread, so they do not
// reach the shell after the demo.
void hush_terminal();
void restore_terminal();

}  // namespace console
