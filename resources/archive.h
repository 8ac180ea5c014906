// The data archive "zandrik.dat": 27 PCX pictures written back to back, with
// no header of its own. Its directory (names and sizes in file order) is
// compiled in here; an entry's offset is the sum of the sizes before it.
#pragma once

#include <cstdint>

struct ArchiveEntry {
    const char* name;  // lower-case 8.3 file name, compared case-sensitively
    int32_t size;      // bytes of the entry in the archive
};

constexpr int archive_entry_count = 27;
extern const ArchiveEntry archive_directory[archive_entry_count];

// The archive's own file name, beside the executable.
constexpr const char* archive_file_name = "zandrik.dat";

// Size in bytes of the entry called `name`; an unknown name ends the demo
// with report_fatal("FINDFILE", "File not found", name).
int32_t find_file_size(const char* name);

// Byte offset of the entry called `name` in the archive; unknown names end
// the demo like find_file_size.
int32_t find_file_offset(const char* name);
