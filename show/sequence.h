// The entry function of the demo: banners, sound and music, loading, the
// prompt, the display, the seven parts in order, and the orderly shutdown.
#pragma once

// Returns 0 after a complete show; every other way out exits with code 1.
// Any argument (argc > 1) shows the sound set-up menu first.
int demo_main(int argc, char** argv);
