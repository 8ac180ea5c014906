// The spine of the demo: start-up, the fixed sequence of parts, shutdown.
#include "show/sequence.h"

#include <memory>

#include "parts/parts.h"
#include "platform/console/console.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/screen.h"
#include "shell/timing.h"

namespace {

constexpr int escape_character = 27;
constexpr uint32_t timer_rate_millihertz = 70000;  // 70 ticks per second

// One run of a part, frame by frame on the show's clock, then its release.
void show_part(const DemoPart& part) {
    uint16_t* screen = lock_surface();
    part.start(screen);
    run_frames([&] { part.draw_frame(screen); }, [&] { return !part.end_frame(); });
    unlock_surface();
    part.release();
}

}  // namespace

int demo_main(int argc, char** /*argv*/) {
    report_through_shell();
    console::guard_terminal();

    console::set_text_mode();
    console::print("\nInitializing Quillane's hypedemo...\n");
    console::print(" \376 Initializing MIDAS digital sound system 1.1.1\n");
    if (!sound_init(argc - 1)) fatal_error("MIDAS", "Couldn't initialize", nullptr);
    if (!music_load(data_file_path("ZANDRIK.XM").c_str()))
        fatal_error("MIDAS", "Could not load file", "ZANDRIK.XM");

    console::print(" \376 Initializing PrometheusTrueColor 0.61\n");
    auto ptc = std::make_unique<PTC>();
    display = ptc.get();

    opening_part.init();
    scene3d_part.init();
    pictures_part.init();
    flares_part.init();

    console::print("Press the anykey to start the demo (ESC will quit)...\n");
    if (console::wait_keystroke() == escape_character)
        fatal_error("USER", "User tried to escape and suceeded", nullptr);

    if (!display->open(320, 200, ptc_format_class_16bit, -1, -1, -1))
        fatal_error("PTC", "Could not initialize 320x200x16-bit", "get univbe!");
    auto screen = std::make_unique<Surface>(display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    surface = screen.get();
    display_is_open = 1;

    music_play(timer_rate_millihertz);  // not examined: without music the show only ends on Escape
    quit_hook = quit_demo;
    install_keyboard_handler();

    show_part(opening_part);
    show_part(scene3d_part);
    show_part(flares_part);
    show_part(pictures_part);

    // Loaded while the music plays on; the screen holds the last picture.
    light_part.init();
    fog_part.init();
    shades_part.init();

    show_part(shades_part);
    show_part(fog_part);
    show_part(light_part);

    restore_keyboard_handler();
    if (!music_stop()) fatal_error("MIDAS", "Could not stop module", nullptr);
    // The sound device takes a couple of its blocks to let go: meanwhile the window closes.
    sound_begin_close();
    display->close();
    display_is_open = 0;
    if (!sound_close()) fatal_error("MIDAS", "Could not deinitialize", nullptr);
    screen.reset();
    surface = nullptr;
    ptc.reset();
    display = nullptr;
    return 0;
}
