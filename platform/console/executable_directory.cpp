// The executable's directory, read once from /proc/self/exe.
#include "platform/console/executable_directory.h"

#include <errno.h>
#include <unistd.h>

#include <climits>

namespace console {

// Cuts the link's target at its last slash, keeping "/" for a program in the root; a failed read
// or a path without a slash gives ".".
std::string executable_directory() {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte stays free for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    const std::string full(path);
    const auto slash = full.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

const char* program_name() { return program_invocation_short_name; }

}  // namespace console
