// The capture's process on Windows: the console's buffer width, the
// process times, and the console's control events.
#include "tools/capture_process.h"

#include <io.h>
#include <windows.h>

#include <cstring>

namespace {

void (*stop_first)() = nullptr;
const char* stop_note = "";

// Runs on a thread the console starts for the event; 130 is what a shell
// reports for a program ended by Ctrl+C elsewhere.
BOOL WINAPI stop_on_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
        event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        stop_first();
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), stop_note, static_cast<DWORD>(std::strlen(stop_note)), &written,
                  nullptr);
        _exit(130);
    }
    return FALSE;
}

double seconds_of(const FILETIME& time) {
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;  // in units of 100 ns
}

}  // namespace

int terminal_columns(int fd, int fallback) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return fallback;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : fallback;
}

double cpu_seconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    return seconds_of(kernel) + seconds_of(user);
}

void stop_on_interruptions(void (*stop)(), const char* note) {
    stop_first = stop;
    stop_note = note;
    SetConsoleCtrlHandler(stop_on_event, TRUE);
}
