// The three data files forged and written into a directory: by zandrik-forge
// at build time and by the web builds at start-up.
#include <cerrno>
#include <cstdio>

#include "forge/forge.h"

namespace {

// False with errno telling why.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = write_error;
    return written && closed;
}

}  // namespace

bool write_data_files(const std::string& dir, std::string& failed_path) {
    const struct {
        const char* name;
        std::vector<uint8_t> (*make)();
    } files[] = {
        {"zandrik.dat", forge_archive},
        {"ZANDRIK.XM", forge_module},
        {"ZANDRIK.3DS", forge_scene},
    };
    for (const auto& file : files) {
        const std::string path = dir + "/" + file.name;
        if (!write_file(path, file.make())) {
            failed_path = path;
            return false;
        }
    }
    return true;
}
