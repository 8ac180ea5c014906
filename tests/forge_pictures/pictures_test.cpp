// The forged archive: its bytes against the directory, and every picture,
// decoded with the demo's own loader, against what its part does with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "forge/forge.h"
#include "resources/archive.h"
#include "resources/pcx.h"
#include "tools/archive_preview.h"
#include "tests/support/temp_files.h"

namespace {

using preview::DecodedEntry;

// The archive is decoded once, on the first call, and kept for the whole run. References handed
// out by entry() therefore stay valid across tests.
const std::vector<DecodedEntry>& entries() {
    static const std::vector<DecodedEntry> decoded = preview::decode_archive();
    return decoded;
}

// An unknown name records a failure but does not stop the test. The caller gets a
// default-constructed entry, static so that the returned reference outlives the call.
const DecodedEntry& entry(const std::string& name) {
    for (const DecodedEntry& e : entries())
        if (e.name == name) return e;
    static const DecodedEntry missing;
    ADD_FAILURE() << name << " is not in the archive";
    return missing;
}

// The palette holds three consecutive bytes per index, so a pixel of value 5 reads bytes 15, 16
// and 17. Floats let callers subtract two colours without unsigned wrap-around.
std::array<float, 3> colour(const DecodedEntry& e, size_t i) {
    const uint8_t* c = &e.palette[3 * e.pixels[i]];
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// A plain unweighted sum from 0 to 765; thresholds in the tests below are on this scale.
float brightness(const DecodedEntry& e, size_t i) {
    const auto c = colour(e, i);
    return c[0] + c[1] + c[2];
}

// The raw palette index, not a colour: value and mask pictures are judged by it. Pixels are stored
// row by row, with no bounds check here.
int value(const DecodedEntry& e, int x, int y) { return e.pixels[static_cast<size_t>(y) * e.width + x]; }

// Mean difference of neighbours across the wrap edges against the mean
// difference of neighbours inside, by the given per-pixel measure.
template <typename Measure>
std::pair<float, float> seam_and_inside(const DecodedEntry& e, Measure measure) {
    // The measure takes a linear pixel index, so coordinates are turned into one here.
    auto at = [&](int x, int y) { return measure(static_cast<size_t>(y) * e.width + x); };
    double seam = 0, inside = 0;
    int seam_count = 0, inside_count = 0;
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            // Each pixel is paired with its right and lower neighbour only, so no pair is counted
            // twice. The modulo sends the last column and row back to the first: at width 256, x =
            // 255 is compared with x = 0. A 256x256 picture gives 512 seam pairs and 130560 inside
            // pairs.
            const float right = std::abs(at(x, y) - at((x + 1) % e.width, y));
            const float down = std::abs(at(x, y) - at(x, (y + 1) % e.height));
            (x + 1 == e.width ? seam : inside) += right;
            (x + 1 == e.width ? seam_count : inside_count)++;
            (y + 1 == e.height ? seam : inside) += down;
            (y + 1 == e.height ? seam_count : inside_count)++;
        }
    // Needs a picture of more than one pixel, otherwise there are no inside pairs to divide by.
    return {static_cast<float>(seam / seam_count), static_cast<float>(inside / inside_count)};
}

}  // namespace

TEST(ForgedArchive, EntriesFillTheDirectoryExactly) {
    const std::vector<uint8_t> archive = forge_archive();
    // Fatal on purpose: the loop below indexes the archive by directory offsets and would read
    // outside a shorter one.
    ASSERT_EQ(archive.size(), 1079023u);
    for (const ArchiveEntry& row : archive_directory) {
        const size_t offset = static_cast<size_t>(find_file_offset(row.name));
        const uint8_t* file = archive.data() + offset;
        // The fixed start of each PCX header: manufacturer, version 5, run-length encoding, 8 bits
        // per pixel. The palette marker checked last lies 769 bytes before the entry's end, one
        // marker byte plus 256 * 3 palette bytes.
        EXPECT_EQ(file[0], 10) << row.name;
        EXPECT_EQ(file[1], 5) << row.name;
        EXPECT_EQ(file[2], 1) << row.name;
        EXPECT_EQ(file[3], 8) << row.name;
        // The palette ends the entry: no padding after it.
        EXPECT_EQ(file[row.size - 769], 0x0C) << row.name;
    }
    // The build forged the same bytes: the forge is deterministic.
    std::ifstream built(ZANDRIK_BIN_DIR "/zandrik.dat", std::ios::binary);
    // A file that cannot be opened reads as an empty vector, so a missing build product fails the
    // comparison too.
    const std::vector<uint8_t> on_disk{std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(on_disk == archive);
}

TEST(ForgedArchive, EveryPictureHasTheSizeAndRangeItsPartReads) {
    // max_value: the largest index a value or mask picture may hold; -1 for colour pictures.
    const struct {
        const char* name;
        int width, height, max_value;
    } cases[] = {
        {"begin.pcx", 320, 200, -1},     {"begin2.pcx", 320, 200, -1},    {"begin_bw.pcx", 320, 200, 127},
        {"sprott.pcx", 10, 10, 63},      {"spice.pcx", 180, 480, -1},     {"light.pcx", 320, 200, 63},
        {"light256.pcx", 256, 256, 63},  {"wogtex1.pcx", 256, 256, -1},   {"wogtex2.pcx", 256, 256, -1},
        {"wogtex3.pcx", 256, 256, -1},   {"fogback.pcx", 320, 200, -1},   {"zandrik.pcx", 320, 200, -1},
        {"gl_pic.pcx", 320, 200, -1},    {"gl_tex.pcx", 256, 256, 127},   {"shades.pcx", 320, 1000, 55},
        {"flares.pcx", 160, 500, 63},    {"liglog.pcx", 320, 200, 1},    {"untit~1.pcx", 320, 200, -1},
        {"untit~2.pcx", 320, 200, -1},   {"untit~3.pcx", 320, 200, -1},   {"untit~4.pcx", 320, 200, -1},
        {"untit~5.pcx", 320, 200, -1},   {"untit~6.pcx", 320, 200, -1},   {"untit~7.pcx", 320, 200, -1},
        {"untit~8.pcx", 320, 200, -1},   {"untit~9.pcx", 320, 200, -1},   {"untit~10.pcx", 320, 200, -1},
    };
    // Together with entry(), which fails on names the archive lacks, this forces the table to be
    // updated when an entry is added or removed.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(archive_entry_count));
    for (const auto& c : cases) {
        const DecodedEntry& e = entry(c.name);
        EXPECT_EQ(e.width, c.width) << c.name;
        EXPECT_EQ(e.height, c.height) << c.name;
        // Limits are on palette indices, whatever colours they map to. Zero would be a real limit,
        // hence the negative marker for colour pictures.
        if (c.max_value >= 0) {
            EXPECT_LE(*std::max_element(e.pixels.begin(), e.pixels.end()), c.max_value) << c.name;
        } else {
            // A colour picture uses a palette of many shades, not a handful.
            std::vector<bool> used(256, false);
            // Marks indices that occur in the pixels, so unused palette slots do not help a
            // picture reach 16.
            for (uint8_t p : e.pixels) used[p] = true;
            EXPECT_GE(std::count(used.begin(), used.end(), true), 16) << c.name;
        }
    }
}

TEST(ForgedPictures, GlowMapLightsTheHighlightsFirst) {
    // The opening adds begin_bw's values to its level: the brightest parts of
    // begin.pcx must carry the largest offsets so they light up first.
    const DecodedEntry& picture = entry("begin.pcx");
    // Both pictures are 320x200, so one index i addresses the same point in each. The picture is
    // read through its palette, the glow map as raw values.
    const DecodedEntry& glow = entry("begin_bw.pcx");
    std::vector<float> lit;
    for (size_t i = 0; i < picture.pixels.size(); ++i) lit.push_back(brightness(picture, i));
    std::vector<float> sorted = lit;
    // Finds the 90th percentile without a full sort: of 64000 pixels, the element at 57600. It
    // reorders its input, so it works on a copy; lit must keep pixel order to match the glow map.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 9 / 10, sorted.end());
    const float threshold = sorted[sorted.size() * 9 / 10];
    double high = 0, low = 0;
    int highs = 0, lows = 0;
    // Pixels equal to the threshold count as high, so highs is never 0. Were nearly all pixels
    // equally dark, lows could be 0, and the resulting NaN would fail both checks below.
    for (size_t i = 0; i < lit.size(); ++i) (lit[i] >= threshold ? (high += glow.pixels[i], ++highs) : (low += glow.pixels[i], ++lows));
    EXPECT_GT(high / highs, low / lows + 20);
    // At the full base level most of the picture shows its own colours (offset near 64).
    EXPECT_NEAR(low / lows, 60, 15);
}

TEST(ForgedPictures, OpeningLettersStandInTheirFlashZones) {
    // Eight zones of rows 66..115 flash one by one: each must hold a bright letter.
    const DecodedEntry& e = entry("begin.pcx");
    // Each pair is first column and width: {3, 45} covers columns 3 to 47. The first two zones
    // share columns 45 to 47; the others follow each other without gap or overlap.
    const int zones[8][2] = {{3, 45}, {45, 38}, {83, 39}, {122, 40}, {162, 34}, {196, 41}, {237, 38}, {275, 44}};
    for (const auto& zone : zones) {
        int bright = 0;
        for (int y = 66; y < 116; ++y)
            for (int x = zone[0]; x < zone[0] + zone[1]; ++x) bright += brightness(e, y * 320 + x) > 120;
        // For the first zone that is more than 60 of 45 * 50 = 2250 pixels.
        EXPECT_GT(bright, 60) << "zone at column " << zone[0];
    }
}

TEST(ForgedPictures, SpriteIsASoftRoundDot) {
    const DecodedEntry& e = entry("sprott.pcx");
    // The dot is centred on pixel (4, 4), not on the middle of the 10x10 picture. Columns and rows
    // 0 and 8 are its rim, and 9 is a spare one, which is why those three must be empty.
    EXPECT_GE(value(e, 4, 4), 48);
    for (int i = 0; i < 10; ++i)
        for (const int edge : {0, 8, 9}) {
            EXPECT_EQ(value(e, i, edge), 0) << i << "," << edge;
            EXPECT_EQ(value(e, edge, i), 0) << edge << "," << i;
        }
    // Never brighter than the pixel one step nearer the centre.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Moves one step towards 4 on each axis: (7, 2) is compared with (6, 3). On the centre
            // line an axis stays put, and (4, 4) is compared with itself.
            const int nx = x + (x < 4) - (x > 4), ny = y + (y < 4) - (y > 4);
            EXPECT_LE(value(e, x, y), value(e, nx, ny)) << x << "," << y;
        }
}

TEST(ForgedPictures, SpiceIsTransparentOnlyWhereItIsEmpty) {
    // The light part copies every pixel whose RGB565 value is not 0.
    const DecodedEntry& e = entry("spice.pcx");
    // The conversion writes through a bare pointer, so the output must have its full size
    // beforehand.
    std::vector<uint16_t> rgb565(e.pixels.size());
    indexed_to_rgb565(e.pixels.data(), rgb565.data(), e.palette.data(), static_cast<uint32_t>(e.pixels.size()));
    size_t shown = 0;
    for (size_t i = 0; i < e.pixels.size(); ++i) {
        // Checked both ways: index 0 must convert to 0, and no other index used may. RGB565 keeps
        // only 5 or 6 bits per channel, so a very dark colour could become 0 and punch a hole in
        // the picture. The first bad pixel ends the test instead of reporting up to 86400.
        ASSERT_EQ(rgb565[i] == 0, e.pixels[i] == 0) << "pixel " << i << " index " << int(e.pixels[i]);
        shown += rgb565[i] != 0;
    }
    EXPECT_GT(shown, e.pixels.size() / 10);
    EXPECT_LT(shown, e.pixels.size() / 2);
}

TEST(ForgedPictures, TexturesRepeatWithoutSeams) {
    for (const char* name : {"light256.pcx", "wogtex1.pcx", "wogtex2.pcx", "wogtex3.pcx", "gl_tex.pcx"}) {
        const DecodedEntry& e = entry(name);
        const auto [seam, inside] = seam_and_inside(e, [&](size_t i) { return brightness(e, i); });
        // Allows twice the usual neighbour difference, so an inside mean of 3 permits a seam of
        // 6.5. The constant keeps nearly flat textures from failing on tiny differences.
        EXPECT_LE(seam, 2 * inside + 0.5f) << name;
    }
}

TEST(ForgedPictures, WallTexturesAreThreeColourFamilies) {
    // Returns channel sums, not means. Only channels of the same picture are compared, so dividing
    // by the pixel count would not change any result.
    auto mean = [](const DecodedEntry& e) {
        std::array<double, 3> sum{};
        for (size_t i = 0; i < e.pixels.size(); ++i)
            for (int c = 0; c < 3; ++c) sum[c] += colour(e, i)[c];
        return sum;
    };
    const auto teal = mean(entry("wogtex1.pcx")), amber = mean(entry("wogtex2.pcx")), violet = mean(entry("wogtex3.pcx"));
    EXPECT_TRUE(teal[1] > teal[0] && teal[2] > teal[0]) << "wogtex1 is teal";
    EXPECT_TRUE(amber[0] > amber[1] && amber[1] > amber[2]) << "wogtex2 is amber";
    EXPECT_TRUE(violet[2] > violet[0] && violet[0] > violet[1]) << "wogtex3 is violet";
}

TEST(ForgedPictures, TitleStandsCentredOnBlack) {
    const DecodedEntry& e = entry("zandrik.pcx");
    // The OR is 0 only when all three channels are 0.
    EXPECT_EQ(e.palette[0] | e.palette[1] | e.palette[2], 0) << "index 0 is black";
    // The zoom opens on columns 158..160 of row 99.
    for (int x = 158; x <= 160; ++x) EXPECT_NE(value(e, x, 99), 0) << x;
    // The bounds start inverted so that the first lit pixel sets all four. A blank picture would
    // leave them so and pass the checks below, since (320 - 1) / 2 is also 159.5; the three lit
    // pixels required above rule that out.
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (value(e, x, y) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR((left + right) / 2.0, 159.5, 3);
    EXPECT_NEAR((top + bottom) / 2.0, 99.5, 3);
    EXPECT_GT(top, 20);
    EXPECT_LT(bottom, 180);
}

TEST(ForgedPictures, ShadesStripRepeatsOverItsScroll) {
    // The strip jumps from row 800 back to row 0: rows 800..999 repeat rows 0..199.
    const DecodedEntry& e = entry("shades.pcx");
    // The last pair is row 199 against row 999, the end of the strip.
    for (int y = 0; y < 200; ++y)
        ASSERT_TRUE(std::equal(e.pixels.begin() + y * 320, e.pixels.begin() + (y + 1) * 320,
                               e.pixels.begin() + (y + 800) * 320))
            << "row " << y;
}

TEST(ForgedPictures, FlaresAreFiveImagesWithEmptyEdges) {
    // The blits clip at the screen edges; an image reaching its own border would show a hard edge.
    const DecodedEntry& e = entry("flares.pcx");
    // The images are stacked in one 160x500 picture, so image 2 starts at row 200.
    for (int image = 0; image < 5; ++image) {
        int lit = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) {
                const int v = value(e, x, image * 100 + y);
                lit += v > 0;
                if (y == 0 || y == 99 || x == 0 || x == 159) {
                    EXPECT_EQ(v, 0) << image << ": " << x << "," << y;
                }
            }
        // Without this an entirely empty image would pass the border check.
        EXPECT_GT(lit, 100) << image;
    }
}

TEST(ForgedPictures, LightLogoLeavesRoomForTheLight) {
    const DecodedEntry& e = entry("liglog.pcx");
    // The logo is a mask of 0 and 1; between 3200 and 32000 of its 64000 pixels must be set.
    const auto on = static_cast<size_t>(std::count_if(e.pixels.begin(), e.pixels.end(), [](uint8_t p) { return p != 0; }));
    EXPECT_GT(on, e.pixels.size() / 20);
    EXPECT_LT(on, e.pixels.size() / 2);
}

TEST(ForgedPictures, SequenceSharesOnePaletteAndMoves) {
    const DecodedEntry& last = entry("untit~10.pcx");
    for (int n = 1; n <= 10; ++n) {
        const DecodedEntry& frame = entry("untit~" + std::to_string(n) + ".pcx");
        EXPECT_EQ(frame.palette, last.palette) << n;
        // Frame 10 is followed by frame 1, so the step that closes the loop must move as well.
        const DecodedEntry& next = entry("untit~" + std::to_string(n % 10 + 1) + ".pcx");
        size_t changed = 0;
        for (size_t i = 0; i < frame.pixels.size(); ++i) changed += frame.pixels[i] != next.pixels[i];
        // More than 1280 of 64000 pixels must differ in index; with one shared palette, indices
        // can be compared directly.
        EXPECT_GT(changed, frame.pixels.size() / 50) << n << " to " << n % 10 + 1;
    }
}

TEST(ForgedPictures, AnIndependentReaderAgrees) {
    // ImageMagick decodes every entry to the same colours as the demo's loader.
    if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert not installed";
    const std::vector<uint8_t> archive = forge_archive();
    const program_test::TempDir dir;
    const std::string path = dir.file("entry.pcx");
    for (const DecodedEntry& e : entries()) {
        const size_t offset = static_cast<size_t>(find_file_offset(e.name.c_str()));
        const size_t size = static_cast<size_t>(find_file_size(e.name.c_str()));
        {
            // The inner scope closes the stream, and so flushes the file, before convert opens it.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(archive.data() + offset), static_cast<std::streamsize>(size));
        }
        // Asks for headerless output of three bytes per pixel, which can be compared byte for byte
        // with to_rgb().
        std::FILE* pipe = popen(("convert '" + path + "' -depth 8 rgb:-").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<uint8_t> rgb;
        uint8_t buffer[65536];
        // Only the bytes actually read are appended. A 320x200 picture is 192000 bytes: two full
        // buffers and one of 60928.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) rgb.insert(rgb.end(), buffer, buffer + got);
        // Closed only after reading to the end, so convert can finish writing; a non-zero status
        // means that it failed.
        EXPECT_EQ(pclose(pipe), 0) << e.name;
        EXPECT_TRUE(rgb == preview::to_rgb(e)) << e.name;
    }
}
