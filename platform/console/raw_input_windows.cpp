// Raw key input on a Windows console or pipe: the console's line editing and
// echo switched off for the guard's lifetime, one byte, and the wait for input.
// Console keys come as the characters ReadFile hands over (Escape as 27,
// Enter as 13); where the console can send cursor and function keys as
// escape sequences (virtual terminal input) they come as on a Unix terminal.
#include "platform/console/raw_input.h"

#include <io.h>
#include <windows.h>

#include "platform/console/raw_keys.h"

namespace console {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Whether a console's input buffer holds a key press that gives a
// character; other events (mouse, focus, key releases) are taken out of the
// way, so a read that follows does not block on them.
bool console_has_character(HANDLE handle) {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!PeekConsoleInputW(handle, &record, 1, &count) || count == 0) return false;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown && record.Event.KeyEvent.uChar.UnicodeChar != 0)
            return true;
        if (!ReadConsoleInputW(handle, &record, 1, &count)) return false;
    }
}

}  // namespace

bool input_within(int fd, int timeout_ms) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    if (is_console(handle)) {
        for (;;) {
            if (console_has_character(handle)) return true;
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) return false;
            if (WaitForSingleObject(handle, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return false;
        }
    }
    if (GetFileType(handle) != FILE_TYPE_PIPE) return true;  // a file: a read never waits
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return true;  // closed: the read says so
        if (available > 0) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(1);
    }
}

struct RawMode::SavedModes {
    HANDLE console = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
};

// The file descriptor's bytes straight from its handle: the C runtime's text
// mode would hold a carriage return back to look for a line feed after it.
int read_byte(int fd) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    unsigned char byte;
    DWORD count = 0;
    if (!ReadFile(handle, &byte, 1, &count, nullptr) || count != 1) return -1;
    return byte;
}

RawMode::RawMode(int fd, CtrlC ctrl_c) : fd_(fd), saved_(std::make_unique<SavedModes>()) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &saved_->mode)) return;
    saved_->console = handle;
    DWORD raw = saved_->mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (ctrl_c == CtrlC::is_key) raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
    // Cursor and function keys as escape sequences where the console can;
    // without it they give no character and are skipped.
    active_ = SetConsoleMode(handle, raw | ENABLE_VIRTUAL_TERMINAL_INPUT) != 0 || SetConsoleMode(handle, raw) != 0;
}

RawMode::~RawMode() {
    if (active_) SetConsoleMode(saved_->console, saved_->mode);
}

}  // namespace console
