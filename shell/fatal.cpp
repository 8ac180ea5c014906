// fatal_error and quit_demo: the same orderly teardown, then one line and exit 1.
#include "shell/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/video/ptc.h"
#include "shell/globals.h"
#include "shell/report.h"
#include "shell/timing.h"

namespace {

// The show's own threads and the music first, so nothing touches the globals
// while the rest goes down.
void tear_down() {
    if (stop_work_hook != nullptr) stop_work_hook();
    if (music_playing) music_stop();
    sound_close();
    if (display_is_open == 1) {
        display->close();
        display_is_open = 0;
    }
    if (keyboard_handler_installed) restore_keyboard_handler();
}

void print_on_console(const char* text) { console::print("%s", text); }

}  // namespace

void fatal_error(const char* tag, const char* message, const char* detail) {
    tear_down();
    console::set_text_mode();
    console::print("%s", error_line(tag, message, detail).c_str());
    std::fflush(stdout);
    std::exit(1);
}

const char* farewell_line() {
    return "Verath 3.4.7: And so he proudly declared; Thou shalt not quit an Quillane demo!\n";
}

void quit_demo() {
    tear_down();
    console::print("%s", farewell_line());
    std::fflush(stdout);
    std::exit(1);
}

void report_through_shell() { set_report_seam({print_on_console, fatal_error}); }
