// Runs a command line through the shell for the tests that check our files
// against other programs; returns its standard output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine_test {

struct ToolRun {
    std::string out;
    int exit_code = -1;
};

inline ToolRun run_tool(const std::string& command) {
    ToolRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline bool have_program(const char* name) {
    return run_tool(std::string("command -v ") + name + " >/dev/null 2>&1").exit_code == 0;
}

// The number after `label` (for example "Vertices:" in `assimp info`), -1 when absent.
inline long number_after(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    const char* digits = text.c_str() + at + label.size();
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    return end == digits ? -1 : value;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace engine_test
