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
#include "show/stages.h"

namespace {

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

    start_sound_with_banners(argc > 1);
    if (!music_load(data_file_path("ZANDRIK.XM").c_str()))
        fatal_error("MIDAS", "Could not load file", "ZANDRIK.XM");

    Window window;
    make_display(window);

    opening_part.init();
    scene3d_part.init();
    pictures_part.init();
    flares_part.init();

    wait_at_prompt();
    open_window(window);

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
    close_window_and_sound(window);
    return 0;
}
