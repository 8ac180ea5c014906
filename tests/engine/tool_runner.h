// Other programs for the tests that check our files against them (assimp)
// and for the inspect tool's tests, through the shared test runner.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/x_display.h"

namespace engine_test {

// `program` (a full path, or a name looked up on PATH) with its arguments, run to its end.
inline program_test::Result run_tool(const std::string& program, std::vector<std::string> args) {
    program_test::Command command;
    command.program = program.find('/') == std::string::npos ? "/usr/bin/env" : program;
    if (command.program == "/usr/bin/env") args.insert(args.begin(), program);
    command.args = std::move(args);
    command.time_limit_ms = 120000;
    return program_test::run(command, "");
}

inline bool have_program(const char* name) { return program_test::program_available(name); }

// The number after `label` (for example "Vertices:" in `assimp info`), -1 when absent.
inline long number_after(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    const char* digits = text.c_str() + at + label.size();
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    return end == digits ? -1 : value;
}

}  // namespace engine_test
