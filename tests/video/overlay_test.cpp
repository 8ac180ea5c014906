// The on-screen display's pieces that need no window: its font, the lines
// it keeps, the text drawn into its image and read back from it, where the
// image goes over the picture, when the window must be drawn anew, and the
// setting that turns it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/overlay.h"
#include "platform/video/overlay_font.h"
#include "platform/video/overlay_image.h"

namespace {

using namespace std::chrono_literals;

std::string glyph_key(const video::Glyph& glyph) { return std::string(glyph.rows, glyph.rows + video::glyph_height); }

TEST(OverlayFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    std::map<std::string, char> seen;
    for (int code = 0x20; code <= 0x7E; ++code) {
        const char c = static_cast<char>(code);
        const video::Glyph& glyph = video::glyph_for(c);
        int dots = 0;
        for (const uint8_t row : glyph.rows) {
            EXPECT_LT(row, 1 << video::glyph_width) << "a dot outside the glyph's columns in '" << c << "'";
            dots += __builtin_popcount(row);
        }
        if (c == ' ')
            EXPECT_EQ(dots, 0) << "the space shows dots";
        else
            EXPECT_GT(dots, 0) << "'" << c << "' is blank";
        const auto [at, fresh] = seen.emplace(glyph_key(glyph), c);
        EXPECT_TRUE(fresh) << "'" << c << "' looks like '" << at->second << "'";
    }
    EXPECT_EQ(seen.size(), 95u);
}

TEST(OverlayFont, CharactersOutsidePrintableAsciiShowAQuestionMark) {
    for (const char c : {'\0', '\t', '\n', '\x1f', '\x7f', '\x80', '\xe9', '\xff'})
        EXPECT_EQ(glyph_key(video::glyph_for(c)), glyph_key(video::glyph_for('?'))) << static_cast<int>(c);
}

TEST(OverlayLines, KeepsSixLinesOfFortyPrintableCharacters) {
    const std::string forty(40, 'x');
    const struct {
        const char* what;
        std::vector<std::string> lines, kept;
    } cases[] = {
        {"as they are", {"1:23.4 / 4:57.6", "position 12", "paused"}, {"1:23.4 / 4:57.6", "position 12", "paused"}},
        {"a long line cut", {forty + "yz"}, {forty}},
        {"lines past six dropped", {"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "4", "5", "6"}},
        {"others as '?'", {"volume\t70 %\n", "caf\xc3\xa9"}, {"volume?70 %?", "caf??"}},
        {"blank lines between kept", {"loop", "", "paused"}, {"loop", "", "paused"}},
        {"nothing to show", {"", ""}, {}},
        {"no lines", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(video::overlay_lines(c.lines), c.kept) << c.what;
}

// A glyph (8 dots) about 1/25 of the picture's height, in whole pixels per
// dot, never under one.
TEST(OverlayScale, GlyphsAreAboutOneTwentyFifthOfThePicture) {
    const struct {
        int picture_height, scale;
    } cases[] = {{0, 1}, {200, 1}, {299, 1}, {300, 2}, {600, 3}, {720, 4}, {1080, 5}, {1200, 6}, {2160, 11}};
    for (const auto& c : cases) EXPECT_EQ(video::overlay_scale(c.picture_height), c.scale) << c.picture_height;
    for (int height = 200; height <= 4320; ++height) {
        const double glyph = 8.0 * video::overlay_scale(height);
        ASSERT_LE(std::abs(glyph - height / 25.0), 4.0) << height;
    }
}

// The text read back from the image: each character cell matched against
// the font, each dot checked to be a whole block of one colour, the box's
// padding and the gaps between cells and lines the box's colour.
std::vector<std::string> read_text(const video::OverlayImage& image, int columns, int rows) {
    const int s = image.scale;
    const auto pixel = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x]; };
    std::vector<bool> in_glyph(image.pixels.size(), false);
    std::vector<std::string> lines;
    for (int line = 0; line < rows; ++line) {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            const int left = (3 + column * 6) * s, top = (3 + line * 10) * s;
            video::Glyph read{};
            for (int row = 0; row < video::glyph_height; ++row)
                for (int dot = 0; dot < video::glyph_width; ++dot) {
                    const uint32_t colour = pixel(left + dot * s, top + row * s);
                    for (int y = 0; y < s; ++y)
                        for (int x = 0; x < s; ++x) {
                            const int px = left + dot * s + x, py = top + row * s + y;
                            if (pixel(px, py) != colour) return {"dot not a whole block"};
                            in_glyph[static_cast<std::size_t>(py) * image.width + px] = true;
                        }
                    if (colour == video::overlay_text_colour)
                        read.rows[row] = static_cast<uint8_t>(read.rows[row] | 1 << (video::glyph_width - 1 - dot));
                    else if (colour != video::overlay_box_colour)
                        return {"a dot neither text nor box"};
                }
            char found = '\0';
            for (char c = video::first_glyph; c <= video::last_glyph && found == '\0'; ++c)
                if (glyph_key(video::glyph_for(c)) == glyph_key(read)) found = c;
            text += found != '\0' ? found : '#';
        }
        lines.push_back(text);
    }
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (!in_glyph[i] && image.pixels[i] != video::overlay_box_colour) return {"text outside its cells"};
    return lines;
}

TEST(OverlayImage, DrawsEachLineInWholePixelBlocksInsideItsBox) {
    std::vector<std::string> every_character(3);
    for (int code = 0x20; code <= 0x7E; ++code) every_character[(code - 0x20) / 32] += static_cast<char>(code);
    const struct {
        std::vector<std::string> lines;
        int scale;
    } cases[] = {
        {{"1:23.4 / 4:57.6", "opening", "position 12"}, 4},
        {every_character, 1},
        {{"paused", "", "volume 70 %"}, 5},
        {{std::string(40, 'W'), "a", "b", "c", "d", "e"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines[0] << " at " << c.scale);
        const video::OverlayImage image = video::draw_overlay_image(c.lines, c.scale);
        std::size_t columns = 0;
        for (const std::string& line : c.lines) columns = std::max(columns, line.size());
        const int rows = static_cast<int>(c.lines.size());
        // Cells of 6x10 dots less the last gaps, in a padding of 3 dots (2 below).
        ASSERT_EQ(image.width, (3 + 6 * static_cast<int>(columns) - 1 + 3) * c.scale);
        ASSERT_EQ(image.height, (3 + 10 * rows - 2 + 2) * c.scale);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
        std::vector<std::string> padded = c.lines;
        for (std::string& line : padded) line.resize(columns, ' ');
        EXPECT_EQ(read_text(image, static_cast<int>(columns), rows), padded);
    }
}

TEST(OverlayImage, EachDrawingHasANewVersion) {
    const video::OverlayImage a = video::draw_overlay_image({"paused"}, 2);
    const video::OverlayImage b = video::draw_overlay_image({"paused"}, 2);
    EXPECT_NE(a.version, 0u);
    EXPECT_NE(a.version, b.version);
    const video::OverlayImage none = video::draw_overlay_image({}, 2);
    EXPECT_EQ(none.width * none.height, 0);
}

TEST(OverlayPlace, TopLeftOfThePictureAMarginInAndCutToIt) {
    const struct {
        const char* what;
        video::Viewport picture;
        int width, height, scale;
        video::Viewport expected;
    } cases[] = {
        {"a 960x720 window", {0, 0, 960, 720}, 380, 168, 4, {12, 12, 380, 168}},
        {"between bars", {240, 0, 1440, 1080}, 475, 210, 5, {255, 15, 475, 210}},
        {"cut at the right", {0, 0, 320, 240}, 400, 60, 1, {3, 3, 317, 60}},
        {"cut at the bottom", {10, 20, 400, 100}, 100, 200, 2, {16, 26, 100, 94}},
        {"nothing fits", {0, 0, 2, 2}, 40, 20, 1, {3, 3, 0, 0}},
    };
    for (const auto& c : cases) {
        video::OverlayImage image;
        image.width = c.width;
        image.height = c.height;
        image.scale = c.scale;
        const video::Viewport place = video::place_overlay(c.picture, image);
        EXPECT_EQ(place.x, c.expected.x) << c.what;
        EXPECT_EQ(place.y, c.expected.y) << c.what;
        EXPECT_EQ(place.width, c.expected.width) << c.what;
        EXPECT_EQ(place.height, c.expected.height) << c.what;
    }
}

// The overlay over time, followed step by step: whether it shows and whether
// the window must be drawn anew, before and after each draw.
TEST(OverlayState, TheWindowIsDrawnAnewWhenTheOverlayComesChangesOrGoes) {
    enum Action { show, draw, wait };
    const struct {
        Action action;
        std::vector<std::string> lines;
        std::chrono::milliseconds time;  // shown for, or waited
        bool showing, stale;             // after the step
    } steps[] = {
        {draw, {}, 0ms, false, false},               // nothing to show: nothing to draw
        {show, {"paused"}, 300ms, true, true},       // appears
        {draw, {}, 0ms, true, false},
        {wait, {}, 200ms, true, false},
        {show, {"paused"}, 300ms, true, false},      // the same lines: only longer, no draw
        {wait, {}, 200ms, true, false},              // 400 ms since first shown, 200 into the 300
        {show, {"1:23.4", "paused"}, 300ms, true, true},  // new lines
        {draw, {}, 0ms, true, false},
        {wait, {}, 299ms, true, false},
        {wait, {}, 1ms, false, true},                // timed out: the window still shows it
        {draw, {}, 0ms, false, false},
        {wait, {}, 1000ms, false, false},
        {show, {"1:23.4", "paused"}, 300ms, true, true},  // the same lines after they went: shown again
        {draw, {}, 0ms, true, false},
        {show, {}, 300ms, false, true},              // no lines hide it
        {draw, {}, 0ms, false, false},
        {show, {"loop"}, 0ms, false, false},         // no time: never shown
        {show, {"loop"}, 300ms, true, true},
        {show, {"", ""}, 300ms, false, false},       // blank lines hide it, before it was drawn
    };
    video::Overlay overlay;
    auto now = video::Overlay::Clock::time_point{} + 1h;
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (step.action == show) overlay.show(step.lines, step.time, now);
        if (step.action == draw) overlay.drawn(now);
        if (step.action == wait) now += step.time;
        EXPECT_EQ(overlay.showing(now), step.showing);
        EXPECT_EQ(overlay.stale(now), step.stale);
    }
}

// The image follows the lines and the picture's size, and is drawn again
// only when one of them changes.
TEST(OverlayState, TheImageIsDrawnAgainOnlyForNewLinesOrANewScale) {
    video::Overlay overlay;
    const auto now = video::Overlay::Clock::time_point{} + 1h;
    overlay.show({"paused"}, 2000ms, now);
    const uint64_t first = overlay.image(720).version;
    EXPECT_EQ(overlay.image(720).scale, 4);
    EXPECT_EQ(overlay.image(720).version, first) << "drawn again for the same lines and size";
    EXPECT_EQ(overlay.image(700).version, first) << "the same scale needs no new image";
    const video::OverlayImage& larger = overlay.image(1080);
    EXPECT_EQ(larger.scale, 5);
    EXPECT_NE(larger.version, first);
    const uint64_t at_1080 = larger.version;
    overlay.show({"paused"}, 2000ms, now + 1s);
    EXPECT_EQ(overlay.image(1080).version, at_1080) << "drawn again for the same lines shown longer";
    overlay.show({"loop"}, 2000ms, now + 1s);
    EXPECT_NE(overlay.image(1080).version, at_1080);
    EXPECT_EQ(overlay.image(1080).width, video::draw_overlay_image({"loop"}, 5).width);
}

TEST(OverlaySetting, ZandrikOsdTurnsItOffAndOn) {
    const struct {
        const char* value;
        bool base, expected;
    } cases[] = {
        {nullptr, true, true}, {"0", true, false}, {"off", true, false}, {"no", true, false},
        {"1", false, true},    {"on", false, true}, {"yes", false, true}, {"maybe", true, true},
        {"maybe", false, false}, {"OFF", true, true},
    };
    for (const auto& c : cases) {
        if (c.value != nullptr)
            setenv("ZANDRIK_OSD", c.value, 1);
        else
            unsetenv("ZANDRIK_OSD");
        video::DisplaySettings base;
        base.overlay = c.base;
        EXPECT_EQ(video::settings_from_environment(base).overlay, c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("ZANDRIK_OSD");
}

// The offline display has no window: nothing to show an overlay over.
TEST(OverlaySetting, TheOfflineDisplayShowsNone) {
    EXPECT_FALSE(video::overlay_enabled());
    video::show_overlay({"paused"}, 2000ms);
    video::refresh_overlay();
    EXPECT_FALSE(video::overlay_enabled());
}

}  // namespace
