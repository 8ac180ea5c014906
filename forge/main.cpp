// zandrik-forge DIR: writes zandrik.dat, ZANDRIK.XM and ZANDRIK.3DS into DIR.
#include <cstdio>
#include <string>

#include "forge/forge.h"

namespace {

// Forges three files in turn and writes each into the directory given, stopping at the first that
// fails and leaving those already written in place.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so the file is closed even after a short write; its result counts
    // because buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zandrik-forge DIR\n");
        // Status 2 marks wrong usage, 1 a failed write.
        return 2;
    }
    const std::string dir = argv[1];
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
            std::fprintf(stderr, "zandrik-forge: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
