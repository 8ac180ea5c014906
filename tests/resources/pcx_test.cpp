// PCX decoding from archive files built in code beside the test program,
// and the indexed-to-RGB565 conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resources/pcx.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "tests/support/expect_fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An entry: a 128-byte header (examined only for the format bytes: ZSoft,
// run-length coded, 8 bits, one plane), the image data, the 0x0C marker and
// a palette whose component i is i * 4 + 3 (6-bit value i % 64).
Bytes entry(const Bytes& image, bool with_palette = true) {
    Bytes bytes(128, 0xEE);
    bytes[0] = 0x0A;
    bytes[2] = 1;
    bytes[3] = 8;
    bytes[65] = 1;
    bytes.insert(bytes.end(), image.begin(), image.end());
    if (with_palette) {
        bytes.push_back(0x0C);
        for (int i = 0; i < 768; ++i) bytes.push_back(static_cast<uint8_t>((i % 64) * 4 + 3));
    }
    return bytes;
}

// An archive file beside the test program, removed at the end of the test.
class ArchiveFile {
public:
    explicit ArchiveFile(const Bytes& bytes) : name_("test_pcx_" + std::to_string(getpid()) + ".dat") {
        std::FILE* file = std::fopen(data_file_path(name_.c_str()).c_str(), "wb");
        if (file == nullptr) ADD_FAILURE() << "cannot write " << name_;
        else {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~ArchiveFile() { std::remove(data_file_path(name_.c_str()).c_str()); }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

Bytes decode(const Bytes& bytes, uint32_t pixel_count, uint8_t* palette = nullptr) {
    ArchiveFile file(bytes);
    Bytes pixels(pixel_count, 0xAB);
    load_pcx(file.name(), pixels.data(), palette, pixel_count, 0, static_cast<int32_t>(bytes.size()));
    return pixels;
}

}  // namespace

TEST(Pcx, DecodesRunLengthData) {
    const struct {
        const char* what;
        Bytes image;
        uint32_t pixel_count;
        Bytes pixels;
    } cases[] = {
        {"literals", {1, 2, 0xBF}, 3, {1, 2, 0xBF}},
        {"a run", {0xC3, 7}, 3, {7, 7, 7}},
        {"a run of a value with the run flag", {0xC2, 0xC8, 0xC1, 0xFF}, 3, {0xC8, 0xC8, 0xFF}},
        {"a run of 63", {0xFF, 9, 0x01}, 64, [] { Bytes p(63, 9); p.push_back(1); return p; }()},
        {"a 0xC0 run writes nothing but takes its value", {0xC0, 9, 5, 0xC2, 6}, 3, {5, 6, 6}},
        {"a run longer than the pixels left is cut", {4, 0xC5, 8}, 3, {4, 8, 8}},
        {"a literal as the last pixel", {0xC2, 1, 9}, 3, {1, 1, 9}},
        {"nothing asked, nothing read", {}, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(entry(c.image), c.pixel_count), c.pixels) << c.what;
}

TEST(Pcx, PaletteFollowsTheImageDataDividedByFour) {
    // A cut run and a last literal each end the image data at once; the
    // marker and the palette come next, whatever trails them in the entry.
    for (const Bytes& image : {Bytes{0xC5, 8}, Bytes{0xC2, 1, 9}}) {
        Bytes bytes = entry(image);
        bytes.insert(bytes.end(), 300, 0x55);
        Bytes palette(768, 0);
        decode(bytes, 3, palette.data());
        for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], i % 64) << i;
    }
}

TEST(Pcx, NullPaletteNeedsNoPaletteBytes) {
    // The entry ends with its image data: nothing after it is read.
    EXPECT_EQ(decode(entry({0xC2, 3, 4}, false), 3), (Bytes{3, 3, 4}));
}

TEST(Pcx, ReadsTheEntryAtItsOffset) {
    Bytes archive(1000, 0xC7);  // run codes: decoding from the wrong place would show
    const Bytes first = entry({1, 2, 3});
    archive.insert(archive.end(), first.begin(), first.end());
    ArchiveFile file(archive);
    Bytes pixels(3), palette(768);
    load_pcx(file.name(), pixels.data(), palette.data(), 3, 1000, static_cast<int32_t>(first.size()));
    EXPECT_EQ(pixels, (Bytes{1, 2, 3}));
    EXPECT_EQ(palette[767], 767 % 64);
}

TEST(Pcx, SizeZeroReadsTheWholeArchive) {
    const Bytes bytes = entry({0xC4, 2});
    ArchiveFile file(bytes);
    Bytes pixels(4);
    load_pcx(file.name(), pixels.data(), nullptr, 4, 0, 0);
    EXPECT_EQ(pixels, (Bytes{2, 2, 2, 2}));
}

TEST(Pcx, DamagedEntriesEndTheDemo) {
    // Whatever is missing, the load stops with its error line instead of
    // decoding bytes it did not read.
    const Bytes good = entry({0xC3, 7});
    const struct {
        const char* what;
        Bytes archive;
        int32_t offset, size;
        bool palette;
    } cases[] = {
        {"archive shorter than the entry", Bytes(good.begin(), good.end() - 1), 0, static_cast<int32_t>(good.size()), true},
        {"offset past the end", good, 100000, static_cast<int32_t>(good.size()), false},
        {"image data run out", entry({0xC2, 7}, false), 0, 128 + 2, false},
        {"run code without its value", entry({1, 0xC2}, false), 0, 128 + 2, false},
        {"palette cut short", Bytes(good.begin(), good.end() - 10), 0, static_cast<int32_t>(good.size()) - 10, true},
        {"entry shorter than its header", Bytes(100, 0), 0, 100, false},
        {"not an 8-bit PCX", [&] { Bytes b = good; b[3] = 4; return b; }(), 0, static_cast<int32_t>(good.size()), true},
        {"not a PCX at all", [&] { Bytes b = good; b[0] = 0x89; return b; }(), 0, static_cast<int32_t>(good.size()), true},
        {"negative size", good, 0, -5, false},
        {"negative offset", good, -1, static_cast<int32_t>(good.size()), false},
        {"entry larger than the scratch buffer", good, 0, static_cast<int32_t>(scratch_buffer_size) + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveFile file(c.archive);
        const std::string line = std::string("Error(PCX): Error loading file (") + file.name() + ")\r\n";
        Bytes pixels(3), palette(768);
        uint8_t* wanted = c.palette ? palette.data() : nullptr;
        EXPECT_FATAL(load_pcx(file.name(), pixels.data(), wanted, 3, c.offset, c.size), line);
    }
}

TEST(Pcx, MissingArchiveEndsTheDemo) {
    Bytes pixels(3);
    EXPECT_FATAL(load_pcx("no_such_archive.dat", pixels.data(), nullptr, 3, 0, 10),
                 "Error(PCX): Error loading file (no_such_archive.dat)\r\n");
}

TEST(Pcx, IndexedToRgb565) {
    const struct {
        uint8_t r, g, b;
        uint16_t rgb565;
    } cases[] = {
        {0, 0, 0, 0x0000},  {63, 63, 63, 0xFFFF}, {63, 0, 0, 0xF800}, {0, 63, 0, 0x07E0},
        {0, 0, 63, 0x001F}, {1, 1, 1, 0x0020},    {2, 0, 3, 0x0801},
    };
    Bytes palette(768, 0);
    Bytes indices;
    for (size_t i = 0; i < std::size(cases); ++i) {
        palette[3 * (i + 10)] = cases[i].r;
        palette[3 * (i + 10) + 1] = cases[i].g;
        palette[3 * (i + 10) + 2] = cases[i].b;
        indices.push_back(static_cast<uint8_t>(i + 10));
    }
    std::vector<uint16_t> out(indices.size() + 1, 0x1234);
    indexed_to_rgb565(indices.data(), out.data(), palette.data(), static_cast<uint32_t>(indices.size()));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out[i], cases[i].rgb565) << i;
    EXPECT_EQ(out.back(), 0x1234) << "wrote past count";
}
