// The two ways the demo ends early: an error line or the Escape farewell.
// Both stop the music, close the sound library and the display, restore the
// keyboard and the terminal, print their line and exit with code 1.
#pragma once

// Prints "Error(tag): message\r\n", or "Error(tag): message (detail)\r\n" when
// detail is not null (even when empty), after the screen is back in text mode.
[[noreturn]] void fatal_error(const char* tag, const char* message, const char* detail);

// Escape during the show: the farewell line, exit code 1. Reached through quit_hook.
[[noreturn]] void quit_demo();

// The farewell line quit_demo prints, with its newline (for a viewer that
// ends the show on Escape and stays open).
const char* farewell_line();

// Puts the console and fatal_error behind the report seam (shell/report.h),
// so the engine's and the resources' lines and errors take this same way out.
// Called once at start-up by every program that runs the show.
void report_through_shell();
