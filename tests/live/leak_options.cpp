// The sanitizer build's leak check is off for this program: SDL's X11 video
// and D-Bus leave allocations behind at exit that are not ours (the demo's
// own leaks are checked on its offline runs).
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
