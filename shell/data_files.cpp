// Data files are looked up in the directory of the running executable.
#include "shell/data_files.h"

#include "platform/console/executable_directory.h"

namespace {

std::string& data_directory() {
    static std::string directory = console::executable_directory();
    return directory;
}

}  // namespace

std::string data_file_path(const char* name) { return data_directory() + "/" + name; }

void set_data_directory(const std::string& directory) { data_directory() = directory; }
