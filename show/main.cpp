// The demo program: the show in real time, in a window with sound.
#include <cstdio>
#include <cstring>

#include "shell/command_line.h"
#include "show/window_show.h"

namespace {

// Any argument shows the sound set-up menu; only --help or --version alone
// answer as the other programs do, since neither reads as a wish for the menu.
constexpr const char* demo_help =
    "Usage: zandrik [ANYTHING]\n"
    "Quillane's hypedemo: a tracker module and seven effects in 320x200, locked to the music.\n"
    "\n"
    "With no argument the show loads and waits at its prompt: any key starts it, Escape quits.\n"
    "Any argument (other than --help or --version alone) shows the sound set-up menu first:\n"
    "device, mixing rate, stereo or mono.\n"
    "\n"
    "During the show: Escape or closing the window ends it with the farewell line; the window\n"
    "also hears F11 or Alt+Enter (fullscreen) and F12 (a 1600x1200 screenshot, its file named\n"
    "on standard error). Keys typed in the terminal are not echoed and are dropped at the end.\n"
    "\n"
    "The data files zandrik.dat, ZANDRIK.XM and ZANDRIK.3DS are read from beside the program,\n"
    "else from ../share/zandrik; zandrik-forge DIR makes them. Without a display run it under\n"
    "xvfb-run; without a sound device the show plays silent.\n"
    "\n"
    "Exit status: 0 after the whole show, 1 after any error and after Escape.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(demo_help, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zandrik %s\n", command_line::project_version());
        return 0;
    }
    return window_show_main(argc, argv);
}
