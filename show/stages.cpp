// The shared stages of the demo's start and end.
#include "show/stages.h"

#include "platform/console/console.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/timing.h"

namespace {

// Carries the start and end steps that touch the console, the sound library and the display.
// Window owns the display and its surface, while the globals `display` and `surface` only borrow
// them. make_display must run before open_window, which works through the global pointer, and
// close_window_and_sound undoes both.
constexpr int escape_character = 27;

}  // namespace

void start_sound_with_banners(bool show_menu) {
    console::set_text_mode();
    console::print("\nInitializing Quillane's hypedemo...\n");
    console::print(" \376 Initializing MIDAS digital sound system 1.1.1\n");
    if (!sound_init(show_menu ? 1 : 0)) fatal_error("MIDAS", "Couldn't initialize", nullptr);
}

void wait_at_prompt() {
    console::print("Press the anykey to start the demo (ESC will quit)...\n");
    if (console::wait_keystroke() == escape_character)
        fatal_error("USER", "User tried to escape and suceeded", nullptr);
}

void make_display(Window& window) {
    console::print(" \376 Initializing PrometheusTrueColor 0.61\n");
    window.display = std::make_unique<PTC>();
    display = window.display.get();
}

void open_window(Window& window) {
    if (!display->open(320, 200, ptc_format_class_16bit, -1, -1, -1))
        fatal_error("PTC", "Could not initialize 320x200x16-bit", "get univbe!");
    window.surface = std::make_unique<Surface>(display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    surface = window.surface.get();
    // Raised only once the mode is open and the surface exists.
    display_is_open = 1;
}

void close_window_and_sound(Window& window) {
    // The sound device takes a couple of its blocks to let go: meanwhile the window closes.
    sound_begin_close();
    display->close();
    display_is_open = 0;
    if (!sound_close()) fatal_error("MIDAS", "Could not deinitialize", nullptr);
    // The surface was built on the display, so it goes first; each global is cleared right after
    // its owner lets go, leaving no dangling pointer.
    window.surface.reset();
    surface = nullptr;
    window.display.reset();
    display = nullptr;
}
