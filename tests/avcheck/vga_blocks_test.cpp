// Reading the vga look's picture back as the frame it shows: at every size a
// window takes, the frame read from the look of a frame is nearer that frame
// than the frames around it in a slow pan (the hardest case for the nearest
// match), each pixel within a few levels on flat areas; where the look is the
// sharp picture the frame comes back exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/video/vga_look.h"
#include "tools/avcheck_vga.h"

namespace {

constexpr int width = 320, height = 200;

// Soft shapes over a ramp, panned `shift` pixels to the right; a flat grey
// square at (20, 20) to (60, 60) that does not move.
std::vector<uint16_t> panned_frame(int shift) {
    std::vector<uint16_t> frame(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int u = x - shift;
            const int r = (u * 7 + y * 3) / 8 & 31, g = ((u / 6) ^ (y / 5)) & 63, b = (u * u / 97 + y) & 31;
            const bool square = x >= 20 && x < 60 && y >= 20 && y < 60;
            frame[y * width + x] = square ? static_cast<uint16_t>(16 << 11 | 40 << 5 | 12)
                                          : static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    return frame;
}

// The look at an output of this size, as the window's 32-bit pixels, then read back.
std::vector<uint16_t> read_back(const std::vector<uint16_t>& frame, int output_width, int output_height) {
    video::VgaLook look(output_width, output_height);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(output_width) * output_height * 3);
    look.draw(frame.data(), rgb.data());
    const video::Viewport& p = look.picture();
    std::vector<uint32_t> picture(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = &rgb[(static_cast<std::size_t>(p.y + y) * output_width + p.x + x) * 3];
            picture[static_cast<std::size_t>(y) * p.width + x] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        }
    std::vector<uint16_t> out(width * height);
    avcheck::VgaBlockReader(p.width, p.height)
        .read(reinterpret_cast<const char*>(picture.data()), p.width * 4, out.data());
    return out;
}

long distance(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    long total = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        total += std::abs((a[i] >> 11) - (b[i] >> 11)) * 2 + std::abs((a[i] >> 5 & 63) - (b[i] >> 5 & 63)) +
                 std::abs((a[i] & 31) - (b[i] & 31)) * 2;
    return total;
}

TEST(VgaBlockReader, ReadsBackTheFrameNearerThanItsNeighbours) {
    const struct {
        int width, height;
        bool exact;
    } sizes[] = {{939, 704, true}, {1355, 1016, false}, {1440, 1080, false}, {2795, 2096, false}, {2880, 2160, false}};
    const std::vector<uint16_t> frame = panned_frame(0);
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const std::vector<uint16_t> read = read_back(frame, s.width, s.height);
        if (s.exact) {
            EXPECT_EQ(read, frame);
            continue;
        }
        const long own = distance(read, frame);
        for (const int shift : {-1, 1}) EXPECT_LT(own, distance(read, panned_frame(shift)) / 2) << "shift " << shift;
        // Inside the flat square, away from its edges, the source's own colour within a level or two.
        for (int y = 24; y < 56; ++y)
            for (int x = 24; x < 56; ++x) {
                const uint16_t p = read[y * width + x];
                ASSERT_NEAR(p >> 11, 16, 1) << x << "," << y;
                ASSERT_NEAR(p >> 5 & 63, 40, 2) << x << "," << y;
                ASSERT_NEAR(p & 31, 12, 1) << x << "," << y;
            }
    }
}

}  // namespace
