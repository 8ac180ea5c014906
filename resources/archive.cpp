// The compiled-in directory of "zandrik.dat" and the two lookups over it.
#include "resources/archive.h"

#include <cstring>

#include "shell/report.h"

// Row order and sizes must match the archive exactly, because offsets are summed from them: a
// wrong size shifts every entry after it. A new row also needs archive_entry_count raised, and a
// missing one would leave a null name for strcmp to read.
const ArchiveEntry archive_directory[archive_entry_count] = {
    {"begin.pcx", 29625},    {"begin2.pcx", 46260},   {"begin_bw.pcx", 45470},
    {"sprott.pcx", 982},     {"spice.pcx", 20002},    {"light.pcx", 36538},
    {"light256.pcx", 37187}, {"wogtex1.pcx", 27848},  {"wogtex2.pcx", 57030},
    {"wogtex3.pcx", 63630},  {"fogback.pcx", 45322},  {"zandrik.pcx", 6712},
    {"gl_pic.pcx", 41832},   {"gl_tex.pcx", 58919},   {"shades.pcx", 64993},
    {"flares.pcx", 15484},   {"liglog.pcx", 7746},    {"untit~1.pcx", 47947},
    {"untit~2.pcx", 48327},  {"untit~3.pcx", 46727},  {"untit~4.pcx", 46855},
    {"untit~5.pcx", 47518},  {"untit~6.pcx", 46853},  {"untit~7.pcx", 48785},
    {"untit~8.pcx", 47481},  {"untit~9.pcx", 45739},  {"untit~10.pcx", 47211},
};

namespace {

// Row of the first entry called `name`; an unknown name ends the demo.
int find_row(const char* name) {
    for (int row = 0; row < archive_entry_count; ++row)
        if (std::strcmp(archive_directory[row].name, name) == 0) return row;
    // No value is returned after this call, so the function relies on report_fatal not coming
    // back.
    report_fatal("FINDFILE", "File not found", name);
}

}  // namespace

int32_t find_file_size(const char* name) { return archive_directory[find_row(name)].size; }

int32_t find_file_offset(const char* name) {
    const int row = find_row(name);
    // The first row gives 0; "begin_bw.pcx" gives 29625 + 46260 = 75885.
    int32_t offset = 0;
    for (int before = 0; before < row; ++before) offset += archive_directory[before].size;
    return offset;
}
