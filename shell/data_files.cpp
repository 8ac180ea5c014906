// Data files are looked up in the directory of the running executable.
#include "shell/data_files.h"

#include <unistd.h>

#include <climits>

namespace {

std::string executable_directory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string full(path);
    const auto slash = full.rfind('/');
    return slash == std::string::npos ? std::string(".") : full.substr(0, slash);
}

}  // namespace

std::string data_file_path(const char* name) {
    static const std::string directory = executable_directory();
    return directory + "/" + name;
}
