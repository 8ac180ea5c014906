// The vga look on frames built here: the double-scanned lines show as dark
// gaps in a luminance profile, deeper in dark areas than in bright ones; a
// viewer's mean light stays that of the sharp picture; below 1440 lines the
// look fades without beating against the output's pixels, and from 1000
// lines down it is the sharp picture. Drawn in bands (the window's threads)
// it is the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/video/frame_image.h"
#include "platform/video/vga_look.h"
#include "platform/video/vga_window.h"
#include "platform/video/window_layout.h"

namespace {

using video::mode_height;
using video::mode_width;

struct Picture {
    int width, height;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

Picture vga(const std::vector<uint16_t>& frame, int width, int height) {
    video::VgaLook look(width, height);
    Picture p{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 3, 77)};
    look.draw(frame.data(), p.rgb.data());
    return p;
}

// The sharp capture's picture: nearest into the exact 4:3 rectangle.
Picture sharp(const std::vector<uint16_t>& frame, int width, int height) {
    video::RgbImage image(width, height);
    video::draw_scaled(frame.data(), mode_width, mode_height, image, video::fit_4_3(width, height));
    return {width, height, image.pixels};
}

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

std::vector<uint16_t> flat(uint16_t colour) { return std::vector<uint16_t>(mode_width * mode_height, colour); }

// Pictures with the show's kinds of content: smooth gradients, saturated
// bars, fine single-pixel detail, a dark field with bright points.
std::vector<uint16_t> gradients() {
    std::vector<uint16_t> f(mode_width * mode_height);
    for (int y = 0; y < mode_height; ++y)
        for (int x = 0; x < mode_width; ++x) f[y * mode_width + x] = rgb565(x * 31 / 319, y * 63 / 199, (x + y) % 32);
    return f;
}
std::vector<uint16_t> bars() {
    const uint16_t colours[] = {rgb565(31, 63, 31), rgb565(31, 63, 0), rgb565(0, 63, 31), rgb565(0, 63, 0),
                                rgb565(31, 0, 31),  rgb565(31, 0, 0),  rgb565(0, 0, 31),  rgb565(0, 0, 0)};
    std::vector<uint16_t> f(mode_width * mode_height);
    for (int i = 0; i < mode_width * mode_height; ++i) f[i] = colours[(i % mode_width) / 40];
    return f;
}
std::vector<uint16_t> detail() {
    std::vector<uint16_t> f(mode_width * mode_height);
    for (int y = 0; y < mode_height; ++y)
        for (int x = 0; x < mode_width; ++x) f[y * mode_width + x] = (x ^ y) & 1 ? rgb565(28, 56, 28) : rgb565(2, 4, 6);
    return f;
}
std::vector<uint16_t> stars() {
    std::vector<uint16_t> f(mode_width * mode_height, rgb565(1, 2, 4));
    uint32_t state = 7;
    for (int i = 0; i < 600; ++i) {
        state = state * 1103515245u + 12345u;
        f[(state >> 8) % f.size()] = rgb565(31, 63, 31);
    }
    return f;
}

// The light a display of gamma 2.2 gives for a code value.
double light(uint8_t code) { return std::pow(code / 255.0, 2.2); }

double mean_light(const Picture& p) {
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            sum += 0.2126 * light(c[0]) + 0.7152 * light(c[1]) + 0.0722 * light(c[2]);
        }
    return sum / (static_cast<double>(p.width) * p.height);
}

// Mean light of each output row of the picture's rectangle.
std::vector<double> row_means(const Picture& p, const video::Viewport& place) {
    std::vector<double> means;
    for (int y = place.y; y < place.y + place.height; ++y) {
        double sum = 0;
        for (int x = place.x; x < place.x + place.width; ++x) {
            const uint8_t* c = p.at(x, y);
            sum += 0.2126 * light(c[0]) + 0.7152 * light(c[1]) + 0.0722 * light(c[2]);
        }
        means.push_back(sum / place.width);
    }
    return means;
}

TEST(VgaLook, StrengthFullFrom1440LinesSharpFrom1000Down) {
    const struct {
        int lines;
        double low, high;
    } cases[] = {{200, 0, 0}, {960, 0, 0}, {1000, 0, 0}, {1080, 0.02, 0.2}, {1200, 0.3, 0.7},
                 {1400, 0.9, 0.999}, {1440, 1, 1}, {2160, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_GE(video::vga_strength(c.lines), c.low) << c.lines;
        EXPECT_LE(video::vga_strength(c.lines), c.high) << c.lines;
    }
    EXPECT_DOUBLE_EQ(video::VgaLook(2880, 2160).strength(), 1);
    EXPECT_DOUBLE_EQ(video::VgaLook(3840, 2160).strength(), 1) << "the picture's lines count, not the bars'";
}

// At 2160 lines each source row is 10.8 output rows: two beam lines with a
// dark gap after each. The gaps are deep in a dark field, shallower in a
// bright one, where the wider beams close them up.
TEST(VgaLook, DoubleScannedLinesShowAsGapsNarrowerWhenBright) {
    const video::Viewport place = video::fit_4_3(2880, 2160);
    double depth[2];
    const uint16_t greys[2] = {rgb565(8, 16, 8), rgb565(26, 52, 26)};
    for (int g = 0; g < 2; ++g) {
        const std::vector<double> rows = row_means(vga(flat(greys[g]), 2880, 2160), place);
        // One light minimum per beam line: between the two lines of a row and
        // between rows.
        int minima = 0;
        for (std::size_t y = 1; y + 1 < rows.size(); ++y) minima += rows[y] < rows[y - 1] && rows[y] <= rows[y + 1];
        EXPECT_NEAR(minima, 400, 2) << "grey " << g;
        const double brightest = *std::max_element(rows.begin() + 20, rows.end() - 20);
        const double darkest = *std::min_element(rows.begin() + 20, rows.end() - 20);
        depth[g] = 1 - darkest / brightest;
    }
    EXPECT_GT(depth[0], 0.5) << "dark lines with dark gaps between them";
    EXPECT_GT(depth[1], 0.05) << "the gaps still show in a bright field";
    EXPECT_LT(depth[1], depth[0] / 2) << "bright beams are wider";
}

// A viewer's mean light: within 5 % of the sharp picture's at every size,
// for every kind of picture, the bars black in both.
TEST(VgaLook, MeanLightStaysThatOfTheSharpPicture) {
    const std::vector<uint16_t> frames[] = {gradients(), bars(), detail(), stars(), flat(rgb565(16, 32, 16))};
    const struct {
        int width, height;
    } sizes[] = {{2880, 2160}, {3840, 2160}, {1920, 1080}, {1600, 1200}};
    for (const auto& size : sizes)
        for (std::size_t f = 0; f < std::size(frames); ++f) {
            const Picture look = vga(frames[f], size.width, size.height);
            const double ratio = mean_light(look) / mean_light(sharp(frames[f], size.width, size.height));
            EXPECT_NEAR(ratio, 1, 0.05) << "frame " << f << " at " << size.width << "x" << size.height;
            const video::Viewport place = video::fit_4_3(size.width, size.height);
            if (place.x > 0) {
                const uint8_t* left = look.at(place.x - 1, size.height / 2);
                const uint8_t* right = look.at(place.x + place.width, size.height / 2);
                EXPECT_EQ(left[0] + left[1] + left[2] + right[0] + right[1] + right[2], 0) << "the bars are black";
            }
        }
}

// At 1600x1200 the look is the faded one, drawn on whole pixels: a beam line
// is 3 rows and a mask triad 3 columns, so a flat field repeats exactly with
// every source row (6 rows) and every triad, with no slow beat across the
// picture; its lines are fainter than at 2160.
TEST(VgaLook, FadedLookAt1200LinesHasNoBeat) {
    const Picture look = vga(flat(rgb565(20, 40, 12)), 1600, 1200);
    const video::Viewport place = video::fit_4_3(1600, 1200);
    const std::vector<double> rows = row_means(look, place);
    for (std::size_t y = 8; y + 6 < rows.size() - 8; ++y)
        ASSERT_NEAR(rows[y], rows[y + 6], rows[y] * 1e-3) << "row " << y;
    for (int y = 8; y < 1192; y += 97)
        for (int x = 0; x + 3 < 1600; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(look.at(x, y)[c], look.at(x + 3, y)[c], 1) << x << "," << y;
    const double faded = 1 - *std::min_element(rows.begin() + 8, rows.end() - 8) /
                                 *std::max_element(rows.begin() + 8, rows.end() - 8);
    const std::vector<double> full = row_means(vga(flat(rgb565(20, 40, 12)), 2880, 2160), video::fit_4_3(2880, 2160));
    const double full_depth = 1 - *std::min_element(full.begin() + 20, full.end() - 20) /
                                      *std::max_element(full.begin() + 20, full.end() - 20);
    EXPECT_GT(faded, 0.02) << "some of the look is left";
    EXPECT_LT(faded, full_depth * 0.75) << "the look fades below 1440 lines";
}

// At 1080 lines a beam line would be 2.7 rows, too few to draw it without
// beating against the rows: the look is all but sharp there, its lines a
// ripple of a few per cent.
TEST(VgaLook, NearlySharpAt1080Lines) {
    const std::vector<double> rows =
        row_means(vga(flat(rgb565(20, 40, 12)), 1920, 1080), video::fit_4_3(1920, 1080));
    const double depth =
        1 - *std::min_element(rows.begin() + 8, rows.end() - 8) / *std::max_element(rows.begin() + 8, rows.end() - 8);
    EXPECT_LT(depth, 0.05);
}

// From 1000 lines down the look is the sharp picture: a flat field its own
// colour everywhere, and the seam between two blocks blended over at most
// one column.
TEST(VgaLook, SharpFrom1000LinesDown) {
    const Picture field = vga(flat(rgb565(10, 20, 30)), 1280, 960);
    const video::Rgb colour = video::widen_rgb565(rgb565(10, 20, 30));
    const video::Viewport place = video::fit_4_3(1280, 960);
    for (int y = place.y; y < place.y + place.height; y += 7)
        for (int x = place.x; x < place.x + place.width; x += 5) {
            const uint8_t* p = field.at(x, y);
            ASSERT_EQ(p[0], colour.r);
            ASSERT_EQ(p[1], colour.g);
            ASSERT_EQ(p[2], colour.b);
        }
    std::vector<uint16_t> halves(mode_width * mode_height);
    for (int i = 0; i < mode_width * mode_height; ++i) halves[i] = i % mode_width < 160 ? rgb565(31, 0, 0) : 0;
    const Picture seam = vga(halves, 1280, 960);
    int blended = 0;
    for (int x = place.x; x < place.x + place.width; ++x) {
        const uint8_t red = seam.at(x, 480)[0];
        blended += red != 0 && red != 255;
    }
    EXPECT_LE(blended, 1);
}

}  // namespace

namespace {

// Bands drawn by looks of their own, as the window's threads draw them, make
// the very picture one look draws whole: the sharp picture, the faded look
// and the full one, bands cut inside the bars and inside the picture.
TEST(VgaLook, BandsDrawnApartMakeTheWholePicture) {
    const std::vector<uint16_t> frame = gradients();
    const struct {
        int width, height, bands;
    } cases[] = {{1280, 960, 3}, {1920, 1080, 2}, {1600, 1200, 5}, {3840, 2160, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.bands);
        const Picture whole = vga(frame, c.width, c.height);
        std::vector<uint8_t> banded(whole.rgb.size(), 77);
        for (int band = 0; band < c.bands; ++band) {
            video::VgaLook look(c.width, c.height);
            look.draw_rows(frame.data(), banded.data(), c.height * band / c.bands, c.height * (band + 1) / c.bands);
        }
        EXPECT_TRUE(banded == whole.rgb);
    }
}

// As the window draws: one look prepares each frame, the bands' looks draw
// its rows one at a time from it; a second frame drawn by the same looks
// is that frame's picture, nothing of the first left in the bands' caches.
TEST(VgaLook, BandsDrawnFromOnePreparedFrameMakeEachFramesPicture) {
    const std::vector<uint16_t> frames[] = {gradients(), bars()};
    for (const auto& size : {std::pair{1280, 960}, {1600, 1200}, {2880, 2160}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        const int bands = 3;
        std::vector<video::VgaLook> looks;
        for (int band = 0; band < bands; ++band) looks.emplace_back(size.first, size.second);
        for (int f = 0; f < 2; ++f) {
            const std::vector<uint16_t>& frame = frames[f];
            const Picture whole = vga(frame, size.first, size.second);
            std::vector<uint8_t> banded(whole.rgb.size(), 77);
            looks[0].prepare(frame.data());
            for (int band = bands - 1; band >= 0; --band) {
                const int first = size.second * band / bands, end = size.second * (band + 1) / bands;
                // The second frame bottom up: its first rows are the first's last.
                for (int i = first; i < end; ++i) {
                    const int y = f == 0 ? i : first + end - 1 - i;
                    looks[band].draw_prepared_rows(looks[0], frame.data(), banded.data(), y, y + 1);
                }
            }
            EXPECT_TRUE(banded == whole.rgb);
        }
    }
}

}  // namespace

namespace {

TEST(VgaWindow, OneBandForEach270LinesAtMostHalfTheCores) {
    const struct {
        int lines;
        unsigned cores;
        int bands;
    } cases[] = {{704, 15, 3}, {270, 15, 1}, {1016, 15, 4}, {2096, 15, 7}, {2096, 2, 1}, {4320, 4, 2}, {1080, 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(video::vga_bands(c.lines, c.cores), c.bands) << c.lines << " lines";
}

}  // namespace
