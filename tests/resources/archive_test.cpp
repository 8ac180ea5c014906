// The compiled-in directory of "zandrik.dat" and its two lookups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "resources/archive.h"
#include "shell/globals.h"
#include "tests/support/expect_fatal.h"


// Checks archive_directory against fixed figures and against itself: sizes must add up to the
// archive, and a file's offset must be the sum of the sizes before it, so the order of the entries
// matters. The lookups by name must return these values or end the demo with an error line.
TEST(Archive, DirectoryAddsUpToTheArchive) {
    int64_t total = 0;
    for (const ArchiveEntry& entry : archive_directory) {
        // A PCX file has a 128-byte header and ends with a marker byte and a 768-byte palette; the
        // image data needs at least one byte more.
        EXPECT_GT(entry.size, 128 + 1 + 768) << entry.name;
        // Each file must fit whole into the scratch buffer.
        EXPECT_LE(static_cast<size_t>(entry.size), scratch_buffer_size) << entry.name;
        total += entry.size;
    }
    EXPECT_EQ(total, 1079023);
}

TEST(Archive, LooksUpSizesAndOffsets) {
    const struct {
        const char* name;
        int32_t size, offset;
    } cases[] = {
        {"begin.pcx", 29625, 0},         {"begin2.pcx", 46260, 29625},    {"sprott.pcx", 982, 121355},
        {"zandrik.pcx", 6712, 409894},   {"shades.pcx", 64993, 517357},   {"untit~1.pcx", 47947, 605580},
        {"untit~10.pcx", 47211, 1031812},
    };
    // The last row also ties in with the total: 1031812 + 47211 = 1079023.
    for (const auto& c : cases) {
        EXPECT_EQ(find_file_size(c.name), c.size) << c.name;
        EXPECT_EQ(find_file_offset(c.name), c.offset) << c.name;
    }
}

TEST(Archive, EveryOffsetIsTheSumOfTheSizesBefore) {
    int32_t offset = 0;
    for (const ArchiveEntry& entry : archive_directory) {
        EXPECT_EQ(find_file_offset(entry.name), offset) << entry.name;
        offset += entry.size;
    }
}

TEST(Archive, UnknownNamesEndTheDemo) {
    // Names compare exactly and case-sensitively: another case or a prefix is not found.
    for (const char* name : {"BEGIN.PCX", "Begin.pcx", "begin", "untit~1", "untit~11.pcx", ""}) {
        const std::string line = std::string("Error(FINDFILE): File not found (") + name + ")\r\n";
        EXPECT_FATAL(find_file_size(name), line);
        EXPECT_FATAL(find_file_offset(name), line);
    }
}
