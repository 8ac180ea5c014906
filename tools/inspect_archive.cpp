// zandrik-inspect archive: the entries of "zandrik.dat" beside the program,
// decoded with the demo's own PCX loader. Lists name, size, offset and the
// dimensions the header gives; --json prints the same as JSON; --png DIR
// writes every entry as a PNG and a contact sheet of all of them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "resources/archive.h"
#include "shell/data_files.h"
#include "shell/command_line.h"
#include "tools/archive_preview.h"

namespace {

void print_text(const std::vector<preview::DecodedEntry>& entries) {
    std::printf("%s: %d entries\n", archive_file_name, archive_entry_count);
    std::printf("  %-13s %7s %8s  %s\n", "name", "size", "offset", "pixels");
    for (const preview::DecodedEntry& e : entries) {
        std::printf("  %-13s %7d %8d  ", e.name.c_str(), find_file_size(e.name.c_str()), find_file_offset(e.name.c_str()));
        if (e.width == 0)
            std::printf("unreadable header\n");
        else
            std::printf("%dx%d\n", e.width, e.height);
    }
}

void print_json(const std::vector<preview::DecodedEntry>& entries) {
    std::printf("{\n  \"file\": \"%s\",\n  \"entries\": [\n", archive_file_name);
    for (size_t i = 0; i < entries.size(); ++i) {
        const preview::DecodedEntry& e = entries[i];
        // Entry names are the directory's fixed 8.3 names: nothing in them needs escaping.
        std::printf("    {\"name\": \"%s\", \"size\": %d, \"offset\": %d, \"width\": %d, \"height\": %d}%s\n",
                    e.name.c_str(), find_file_size(e.name.c_str()), find_file_offset(e.name.c_str()), e.width, e.height,
                    i + 1 < entries.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

}  // namespace

int inspect_archive(int argc, char** argv) {
    bool json = false;
    std::string png_dir;
    command_line::Parser parser({"zandrik-inspect archive", "[OPTION]...",
                                 "The entries of zandrik.dat beside the programs, decoded with the demo's own PCX "
                                 "loader: name, size, offset and the dimensions the header gives.",
                                 ""});
    parser.flag("--json", "the same listing as JSON", json);
    parser.text("--png", "DIR", "also write every entry as a PNG and a contact sheet of all of them into DIR "
                "(created if missing)", png_dir);
    int exit_code = 0;
    if (!parser.accept(argc, argv, exit_code)) return exit_code;
    const std::string path = data_file_path(archive_file_name);
    std::FILE* archive = std::fopen(path.c_str(), "rb");
    if (archive == nullptr) return parser.failure(path + ": " + std::strerror(errno));
    std::fclose(archive);
    // The pictures first: a listing is printed only when everything asked for worked.
    if (!png_dir.empty()) {
        std::error_code code;
        std::filesystem::create_directories(png_dir, code);
        if (code) return parser.failure(png_dir + ": " + code.message());
        std::string error;
        if (!preview::write_archive_previews(png_dir, error)) return parser.failure(error);
    }
    const std::vector<preview::DecodedEntry> entries = preview::decode_archive();
    if (json)
        print_json(entries);
    else
        print_text(entries);
    return 0;
}
