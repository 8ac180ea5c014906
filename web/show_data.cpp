// The forge run inside the program: the browser and node builds have no
// build-time data files, only the in-memory file system.
#include "web/show_data.h"

#include <cstdio>
#include <string>

#include "forge/forge.h"
#include "shell/data_files.h"

bool forge_show_data() {
    // The directory the show looks in: where data_file_path puts its names.
    const std::string path = data_file_path("");
    const std::string directory = path.substr(0, path.size() - 1);
    std::string failed_path;
    if (write_data_files(directory, failed_path)) return true;
    std::fprintf(stderr, "zandrik: cannot write %s\n", failed_path.c_str());
    return false;
}
