// The forge run inside the program: the browser and node builds have no
// build-time data files, only the in-memory file system.
#include "web/show_data.h"

#include <cstdio>
#include <string>
#include <vector>

#include "forge/forge.h"
#include "shell/data_files.h"

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool forge_show_data() {
    const struct {
        const char* name;
        std::vector<uint8_t> (*make)();
    } files[] = {
        {"zandrik.dat", forge_archive},
        {"ZANDRIK.XM", forge_module},
        {"ZANDRIK.3DS", forge_scene},
    };
    for (const auto& file : files) {
        const std::string path = data_file_path(file.name);
        if (!write_file(path, file.make())) {
            std::fprintf(stderr, "zandrik: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
