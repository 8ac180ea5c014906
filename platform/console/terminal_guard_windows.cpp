// Puts the Windows console back as the demo found it, on every way out: a
// normal exit and fatal_error (both through exit), and Ctrl+C, Ctrl+Break
// and the console window being closed. While the demo runs the console shows
// code page 437, the PC's character set the banners are written in (0xFE is
// its small filled square), and takes the clear-screen escape sequence.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console/console.h"

namespace console {
namespace {

constexpr UINT pc_code_page = 437;

struct ConsoleGuard {
    HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;
    UINT saved_code_page = 0;  // 0: the output is no console, nothing was changed
    DWORD saved_input_mode = 0, saved_output_mode = 0;
    bool input_saved = false, output_saved = false;
    volatile LONG hushed = 0;  // echo is off for the show; typed keys are dropped on the way out
    bool installed = false;
};

ConsoleGuard guard;

void put_back_saved_modes() {
    if (guard.input_saved) {
        if (InterlockedExchange(&guard.hushed, 0) != 0) FlushConsoleInputBuffer(guard.input);
        SetConsoleMode(guard.input, guard.saved_input_mode);
    }
    if (guard.output_saved) SetConsoleMode(guard.output, guard.saved_output_mode);
    if (guard.saved_code_page != 0) {
        std::fflush(stdout);
        SetConsoleOutputCP(guard.saved_code_page);
    }
}

// Runs on a thread of its own that the console starts; the process ends
// with 1, as on a signal under Unix.
BOOL WINAPI restore_and_exit(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        put_back_saved_modes();
        _exit(1);
    default:
        return FALSE;
    }
}

void restore_at_exit() { restore_terminal(); }

}  // namespace

void guard_terminal() {
    if (guard.installed) return;
    guard.installed = true;
    guard.input = GetStdHandle(STD_INPUT_HANDLE);
    guard.output = GetStdHandle(STD_OUTPUT_HANDLE);
    guard.input_saved = GetConsoleMode(guard.input, &guard.saved_input_mode) != 0;
    guard.output_saved = GetConsoleMode(guard.output, &guard.saved_output_mode) != 0;
    if (guard.output_saved) {
        guard.saved_code_page = GetConsoleOutputCP();
        if (guard.saved_code_page != pc_code_page && !SetConsoleOutputCP(pc_code_page)) guard.saved_code_page = 0;
        SetConsoleMode(guard.output, guard.saved_output_mode | ENABLE_PROCESSED_OUTPUT |
                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    std::atexit(restore_at_exit);
    SetConsoleCtrlHandler(restore_and_exit, TRUE);
}

void hush_terminal() {
    if (!guard.input_saved) return;
    const DWORD quiet = guard.saved_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
    if (SetConsoleMode(guard.input, quiet)) InterlockedExchange(&guard.hushed, 1);
}

void restore_terminal() { put_back_saved_modes(); }

}  // namespace console
