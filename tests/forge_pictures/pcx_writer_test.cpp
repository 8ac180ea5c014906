// The PCX writer: every size the fitter can reach decodes, through the
// demo's own loader, to the same picture; sizes it cannot reach are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "forge/pcx_writer.h"
#include "resources/pcx.h"
#include "shell/data_files.h"
#include "tests/support/temp_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

pcx::Picture picture(int width, int height, Bytes pixels) {
    pcx::Picture p;
    p.width = width;
    p.height = height;
    p.pixels = std::move(pixels);
    // Stays within the 6-bit range 0 to 63 and passes through all 64 values, as 5 and 64 share no
    // factor. The header test relies on two of them: entry 51 is 255 % 64 = 63 and entry 13 is 65
    // % 64 = 1.
    for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<uint8_t>((i * 5) % 64);
    return p;
}

// Small pictures that reach every corner of the coder.
std::vector<std::pair<const char*, pcx::Picture>> fixtures() {
    Bytes noise(8 * 6);
    uint32_t state = 7;
    // A fixed seed gives the same noise in every run, so a failing size can be reproduced.
    for (uint8_t& v : noise) v = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    Bytes mixed;
    // 64 pixels of 3 need a full run of 63 and one left over; 66 of 0xD0 need runs of 63 and 3,
    // both flagged; the last ten, 130 to 139, all differ and stay below 0xC0, so they can be
    // literals.
    for (int x = 0; x < 140; ++x) mixed.push_back(x < 64 ? 3 : x < 130 ? 0xD0 : static_cast<uint8_t>(x));
    Bytes lines;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) lines.push_back(static_cast<uint8_t>(y));  // equal across lines, runs stop at each
    return {
        {"noise", picture(8, 6, noise)},
        {"long runs of both kinds", picture(140, 1, mixed)},
        {"run of 64: a run and a literal", picture(64, 1, Bytes(64, 9))},
        {"one literal, then flagged values only", picture(12, 1, [] { Bytes b(12, 0xC8); b[0] = 5; return b; }())},
        {"flat scan lines", picture(4, 3, lines)},
    };
}

// An archive the loader finds by name: the data directory is a temporary one
// while the object lives.
class ArchiveFile {
public:
    explicit ArchiveFile(const Bytes& bytes) {
        program_test::write_file(dir_.file(name()), bytes);
        set_data_directory(dir_.path());
    }
    ~ArchiveFile() { set_data_directory(""); }
    const char* name() const { return "pictures.dat"; }

private:
    program_test::TempDir dir_;
};

int word(const Bytes& file, int at) { return file[at] | file[at + 1] << 8; }

}  // namespace

TEST(PcxWriter, EveryReachableSizeDecodesToThePicture) {
    for (const auto& [what, p] : fixtures()) {
        SCOPED_TRACE(what);
        const uint32_t smallest = pcx::smallest_size(p), largest = pcx::largest_size(p);
        ASSERT_LT(smallest, largest);
        // Odd steps depend on a value below 0xC0, which can be written as one literal byte or as a
        // two-byte run of one. Splitting runs of flagged values adds two bytes each time, which is
        // why the fixture with a single literal can still reach every size.
        for (uint32_t size = smallest; size <= largest; ++size) {
            const auto file = pcx::encode_exact(p, size);
            ASSERT_TRUE(file.has_value()) << size;
            ASSERT_EQ(file->size(), size);
            // Nothing trails the palette: the marker sits exactly 769 bytes from the end.
            ASSERT_EQ((*file)[size - 769], 0x0C) << size;
            ArchiveFile archive(*file);
            // New zeroed buffers for each size, so pixels from the previous round cannot hide a
            // failed load.
            Bytes pixels(p.pixels.size()), palette(768);
            load_pcx(archive.name(), pixels.data(), palette.data(), static_cast<uint32_t>(pixels.size()), 0,
                     static_cast<int32_t>(size));
            ASSERT_EQ(pixels, p.pixels) << size;
            // The file stores widened 8-bit components, so this also checks that the loader brings
            // them back to the original 6 bits.
            ASSERT_EQ(palette, Bytes(p.palette.begin(), p.palette.end())) << size;
        }
    }
}

TEST(PcxWriter, SmallestSizeIsTheTightestCoding) {
    // Literals below 0xC0 cost one byte, runs and flagged values two, runs stop at 63 and at line ends.
    const struct {
        const char* what;
        pcx::Picture p;
        // The coded pixels alone; the fixed cost of the rest of the file is added in the check.
        // For 64 pixels of 9 that is a run of 63 in two bytes and a literal in one; for 0xFF the
        // leftover pixel needs two bytes as well.
        uint32_t image_bytes;
    } cases[] = {
        {"three literals", picture(4, 1, {1, 2, 3, 3}), 1 + 1 + 2},
        {"flagged literal", picture(2, 1, {0xC0, 1}), 2 + 1},
        {"run of 64", picture(64, 1, Bytes(64, 9)), 2 + 1},
        {"run of 64 flagged", picture(64, 1, Bytes(64, 0xFF)), 2 + 2},
        {"runs stop at line ends", picture(2, 3, Bytes(6, 4)), 3 * 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pcx::smallest_size(c.p), pcx::overhead + c.image_bytes) << c.what;
}

TEST(PcxWriter, HeaderDescribesAnEightBitPicture) {
    const pcx::Picture p = picture(10, 3, Bytes(30, 1));
    const Bytes file = pcx::encode(p);
    EXPECT_EQ(file[0], 10);  // manufacturer
    EXPECT_EQ(file[1], 5);   // version
    EXPECT_EQ(file[2], 1);   // run-length encoding
    EXPECT_EQ(file[3], 8);   // bits per pixel
    EXPECT_EQ(word(file, 4), 0);
    EXPECT_EQ(word(file, 6), 0);
    // The window's far corner is inclusive, so 10 by 3 pixels end at 9 and 2.
    EXPECT_EQ(word(file, 8), 9);
    EXPECT_EQ(word(file, 10), 2);
    EXPECT_EQ(file[65], 1);           // planes
    EXPECT_EQ(word(file, 66), 10);    // bytes per line
    EXPECT_EQ(word(file, 68), 1);     // colour palette
    // 6-bit components widen to the full 8 bits, so viewers show 63 as 255.
    const size_t palette = file.size() - 768;
    // Guards the fixture before its widened value is checked. Multiplying by 4 would give only 252
    // for 63; 255 needs the low bits filled as well.
    ASSERT_EQ(p.palette[51], 63);
    EXPECT_EQ(file[palette + 51], 255);
    ASSERT_EQ(p.palette[13], 1);
    EXPECT_EQ(file[palette + 13], 4);
}

TEST(PcxWriter, RefusesSizesItCannotReach) {
    const pcx::Picture flagged = picture(4, 1, Bytes(4, 0xC8));  // grows two bytes at a time
    // A copy, because the vector returned by fixtures() is gone after this statement. The cases
    // below hold references, so both pictures must stay alive until the loop ends.
    const pcx::Picture p = fixtures()[0].second;
    const struct {
        const char* what;
        const pcx::Picture& p;
        uint32_t size;
    } cases[] = {
        {"below the smallest", p, pcx::smallest_size(p) - 1},
        {"above the largest", p, pcx::largest_size(p) + 1},
        {"odd padding of flagged runs", flagged, pcx::smallest_size(flagged) + 1},
    };
    for (const auto& c : cases) EXPECT_FALSE(pcx::encode_exact(c.p, c.size).has_value()) << c.what;
}

TEST(PcxWriter, AnEntryThatDoesNotFitFailsTheForge) {
    // Eight different values below 0xC0 leave no runs to shorten, so the pixels take eight bytes
    // at the least.
    const pcx::Picture p = picture(8, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    const uint32_t needed = pcx::smallest_size(p);
    // The forge must stop with exit code 1 and name the entry, the size it needs, the shortfall
    // and the space it has. HasSubstr compares plain text, so the dot in the file name matches
    // only a dot.
    EXPECT_EXIT(pcx::encode_entry(p, needed - 3, "tight.pcx"), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("tight.pcx needs " + std::to_string(needed) + " bytes, 3 more than its " +
                                     std::to_string(needed - 3)));
}
