// Level filters against their worked examples: the in-place blur of a flat
// buffer, the decay blur of a single bright pixel, the untouched borders, and
// the row gather.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/level_filters.h"

namespace {

int at(const std::vector<uint8_t>& buffer, int row, int column) { return buffer[row * 320 + column]; }

TEST(Blur4InPlace, FlatBufferOf200) {
    std::vector<uint8_t> buffer(64000, 200);
    blur4_in_place(buffer.data());
    const int row1[] = {200, 150, 137, 134, 133, 133};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(at(buffer, 1, c), row1[c]) << "row 1 column " << c;
    EXPECT_EQ(at(buffer, 100, 160), 199) << "interior truncates to 199";
    EXPECT_EQ(at(buffer, 198, 240), 111) << "right half of row 198 settles at 111";
    EXPECT_EQ(at(buffer, 0, 159), 0) << "left half of row 0 cleared";
    EXPECT_EQ(at(buffer, 0, 160), 200) << "right half of row 0 kept";
    for (int c = 0; c < 320; ++c) ASSERT_EQ(at(buffer, 199, c), 200) << "row 199 column " << c;
}

// The in-place blur as one plain loop over the bytes, in order.
void plain_blur4_in_place(std::vector<uint8_t>& buffer) {
    std::fill(buffer.begin(), buffer.begin() + 160, 0);
    std::fill(buffer.begin() + 63520, buffer.begin() + 63680, 0);
    for (int i = 321; i < 63680; ++i)
        buffer[i] = static_cast<uint8_t>((buffer[i - 1] + buffer[i + 1] + buffer[i - 320] + buffer[i + 320]) >> 2);
}

// Bytes over the whole 0..255 range, so every row's carried left neighbour
// and the last, shorter run of the blur are compared with the plain loop.
TEST(Blur4InPlace, MatchesThePlainLoopByteForByte) {
    std::vector<uint8_t> expected(64000);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    std::vector<uint8_t> actual = expected;
    plain_blur4_in_place(expected);
    blur4_in_place(actual.data());
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(actual[i], expected[i]) << "byte " << i;
}

// The decay blur group by group: each group of four sums its neighbours
// before it writes.
void plain_blur4_decay(std::vector<uint8_t>& output, std::vector<uint8_t>& work) {
    std::fill(work.begin(), work.begin() + 640, 0);
    std::fill(work.begin() + 63680, work.end(), 0);
    for (int p = 321; p <= 63673; p += 4) {
        int sums[4];
        for (int j = 0; j < 4; ++j) sums[j] = work[p + j - 1] + work[p + j + 1] + work[p + j - 320] + work[p + j + 320];
        for (int j = 0; j < 4; ++j) {
            const int n = sums[j] > 0 ? (sums[j] - 1) >> 2 : 0;
            work[p + j] = static_cast<uint8_t>(n);
            output[p + j] = static_cast<uint8_t>(n > 0 ? n - 1 : 0);
        }
    }
}

// Levels over the whole 0..63 range: the group blur matches the plain loop
// at every group's first byte, at each run's ends and on the shorter last run.
TEST(Blur4Decay, MatchesTheGroupByGroupLoop) {
    std::vector<uint8_t> expected_work(64000);
    for (size_t i = 0; i < expected_work.size(); ++i) expected_work[i] = static_cast<uint8_t>((i * 2654435761u >> 20) % 64);
    std::vector<uint8_t> actual_work = expected_work;
    std::vector<uint8_t> expected_output(64000, 0xAA), actual_output(64000, 0xAA);
    plain_blur4_decay(expected_output, expected_work);
    blur4_decay(actual_output.data(), actual_work.data());
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(actual_work[i], expected_work[i]) << "work byte " << i;
        ASSERT_EQ(actual_output[i], expected_output[i]) << "output byte " << i;
    }
}

TEST(Blur4Decay, ZerosStayZeroAndBordersKeepTheirBytes) {
    std::vector<uint8_t> work(64000, 0);
    std::vector<uint8_t> output(64000, 0xAA);
    blur4_decay(output.data(), work.data());
    for (int i = 0; i < 64000; ++i) {
        bool computed = i >= 321 && i <= 63676;
        ASSERT_EQ(output[i], computed ? 0 : 0xAA) << "output byte " << i;
        ASSERT_EQ(work[i], 0) << "work byte " << i;
    }
}

TEST(Blur4Decay, SingleBrightPixel) {
    std::vector<uint8_t> work(64000, 0);
    std::vector<uint8_t> output(64000, 0);
    work[100 * 320 + 160] = 63;
    blur4_decay(output.data(), work.data());
    struct {
        const char* where;
        int row, column, work, output;
    } cases[] = {
        {"above", 99, 160, 15, 14}, {"left", 100, 159, 15, 14}, {"itself", 100, 160, 3, 2},
        {"right", 100, 161, 1, 0},  {"below", 101, 160, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(work, c.row, c.column), c.work) << c.where;
        EXPECT_EQ(at(output, c.row, c.column), c.output) << c.where;
    }
}

TEST(Blur4Decay, ClearsRowsZeroOneAndTheLastRow) {
    std::vector<uint8_t> work(64000, 40);
    std::vector<uint8_t> output(64000, 0);
    blur4_decay(output.data(), work.data());
    EXPECT_EQ(at(work, 1, 0), 0) << "row 1, column 0 is cleared, never computed";
    EXPECT_EQ(at(work, 0, 200), 0);
    EXPECT_EQ(at(work, 199, 5), 0);
    EXPECT_EQ(work[63677], 40) << "the three bytes after the last group keep their value";
    EXPECT_EQ(work[63679], 40);
}

TEST(Blur4Filters, PixelOfRowOneColumnZeroIsNeverRecomputedInPlace) {
    std::vector<uint8_t> buffer(64000, 0);
    buffer[320] = 77;
    blur4_in_place(buffer.data());
    EXPECT_EQ(buffer[320], 77);
}

TEST(GatherRows, RowsComeFromTheirOffsets) {
    std::vector<uint8_t> source(131072 + 512);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::vector<uint8_t> destination(131072);
    std::vector<int32_t> offsets(512);

    for (int k = 0; k < 512; ++k) offsets[k] = 256 * k;
    gather_rows(source.data(), destination.data(), offsets.data());
    EXPECT_TRUE(std::equal(destination.begin(), destination.end(), source.begin())) << "identity offsets";

    for (int k = 0; k < 512; ++k) offsets[k] = 256 * k + (k % 128) + 1;
    gather_rows(source.data(), destination.data(), offsets.data());
    for (int k = 0; k < 512; ++k)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(destination[256 * k + b], source[offsets[k] + b]) << "row " << k << " byte " << b;
}

}  // namespace
