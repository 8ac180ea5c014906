// The program tests' runner (temporary install, pipes, pseudo-terminal,
// programs on PATH), the short whole-show module and the start-up output
// helpers, compiled into this test program as well: every test program is
// built from its own folder.
#include "tests/program/program_runner.cpp"
#include "tests/program/short_module.cpp"
#include "tests/program/show_output.cpp"
#include "tests/program/x_display.cpp"
