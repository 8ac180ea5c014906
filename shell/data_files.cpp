// Data files are looked up beside the running executable, then in the
// installed share folder.
#include "shell/data_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/console/executable_directory.h"
#include "platform/console/user_folders.h"

namespace {

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Said once on standard error: the demo's own error line follows on standard output.
void hint_where_data_comes_from() {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "%s: data files are made by zandrik-forge DIR (looked beside the program and in %s)\n",
                 console::program_name(), console::installed_data_directory().c_str());
}

// Empty: beside the executable, then the installed share folder.
std::string& chosen_directory() {
    static std::string directory;
    return directory;
}

}  // namespace

std::string data_file_path(const char* name) {
    if (!chosen_directory().empty()) return chosen_directory() + "/" + name;
    static const std::string beside = console::executable_directory();
    static const std::string installed = console::installed_data_directory();
    const std::string first = beside + "/" + name;
    if (exists(first)) return first;
    const std::string second = installed + "/" + name;
    if (exists(second)) return second;
    hint_where_data_comes_from();
    return first;
}

void set_data_directory(const std::string& directory) { chosen_directory() = directory; }
