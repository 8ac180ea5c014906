// Screenshots: the frame at 1600x1200 in exact 5x6 blocks, numbered from
// zandrik-0001.png on, never over an existing file, and a clear reason when
// the directory takes no file.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/frame_image.h"
#include "platform/video/screenshot.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each has its own directory and numbering
// starts clear. Members are initialised in declaration order, and dir_ reads temp_, so temp_ must
// stay first.
class Screenshots : public testing::Test {
protected:
    const program_test::TempDir temp_;
    const std::string dir_ = temp_.path();
};

// Returns the pixels as tightly packed RGB bytes, or an empty vector when reading fails. Width and
// height stay untouched if the header cannot be read, so the caller sets them beforehand.
std::vector<uint8_t> read_png_rgb(const std::string& path, unsigned& width, unsigned& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it:
    // three bytes a pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    width = image.width;
    height = image.height;
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    png_image_free(&image);
    return rgb;
}

TEST_F(Screenshots, SavesTheFrameInFiveBySixBlocksUnderTheNextFreeNumber) {
    std::vector<uint16_t> frame(64000);
    // The multiplier is odd, so the low 16 bits differ for all 64000 pixels (0, 40503, 15470,
    // ...), and a block taken from the wrong source pixel cannot match by chance.
    for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint16_t>(i * 40503u);
    std::ofstream(dir_ + "/zandrik-0002.png") << "someone else's";

    int next = 1;
    std::string error;
    // A braced list is evaluated left to right, so each save continues from the number the
    // previous one left in next. The third directory ends in a slash, which must not be doubled in
    // the path.
    const std::string paths[3] = {video::save_screenshot(dir_, frame.data(), next, error),
                                  video::save_screenshot(dir_, frame.data(), next, error),
                                  video::save_screenshot(dir_ + "/", frame.data(), next, error)};
    EXPECT_EQ(paths[0], dir_ + "/zandrik-0001.png") << error;
    EXPECT_EQ(paths[1], dir_ + "/zandrik-0003.png") << "an existing file is never overwritten";
    EXPECT_EQ(paths[2], dir_ + "/zandrik-0004.png");
    EXPECT_EQ(next, 5);
    std::ifstream kept(dir_ + "/zandrik-0002.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");

    unsigned width = 0, height = 0;
    const std::vector<uint8_t> rgb = read_png_rgb(paths[0], width, height);
    ASSERT_EQ(width, 1600u);
    ASSERT_EQ(height, 1200u);
    ASSERT_EQ(rgb.size(), 1600u * 1200 * 3);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            // Screen pixel (7, 13) lies in column 7 / 5 = 1 and row 13 / 6 = 2, which is
            // frame[641].
            const video::Rgb c = video::widen_rgb565(frame[(y / 6) * 320 + x / 5]);
            const uint8_t* p = rgb.data() + (y * 1600 + x) * 3;
            ASSERT_TRUE(p[0] == c.r && p[1] == c.g && p[2] == c.b) << x << "," << y;
        }
}

TEST_F(Screenshots, ADirectoryThatTakesNoFileGivesTheReason) {
    std::vector<uint16_t> frame(64000);
    int next = 1;
    std::string error;
    const std::string missing = dir_ + "/gone";
    // An empty path signals failure, and next stays at 1: a failed save uses up no number.
    EXPECT_EQ(video::save_screenshot(missing, frame.data(), next, error), "");
    EXPECT_EQ(error, missing + "/zandrik-0001.png: No such file or directory");
    EXPECT_EQ(next, 1);

    // All numbers taken.
    int last = video::max_screenshot_number;
    // Opening the stream is enough to create the file. The search starts at this last number, so
    // it has nowhere further to go.
    std::ofstream(dir_ + "/" + video::screenshot_name(last)) << "";
    EXPECT_EQ(video::save_screenshot(dir_, frame.data(), last, error), "");
    EXPECT_EQ(error, dir_ + "/zandrik-9999.png: every screenshot number is taken");
}

}  // namespace
