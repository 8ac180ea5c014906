// What the capture asks of the operating system about its own process: the
// width of the terminal it reports progress on, the CPU time it has spent,
// and how it stops on an interruption. POSIX in capture_process.cpp, Windows
// in capture_process_windows.cpp.
#pragma once

// The width in columns of the terminal on descriptor fd; `fallback` when it
// is no terminal or does not say.
int terminal_columns(int fd, int fallback);

// User and system CPU seconds this process has used.
double cpu_seconds();

// From now on an interruption (Ctrl+C, a hang-up, a kill; on Windows also
// the console window closed) runs `stop`, which may make only
// async-signal-safe calls, writes `note` on standard error, and ends the
// process as the interruption would have. An interruption ignored by
// whoever started us stays ignored. A reader that goes away shows as a
// failed write, not as a silent death.
void stop_on_interruptions(void (*stop)(), const char* note);
