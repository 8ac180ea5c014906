// The capture tool's pieces on their own: the command line, the YUV frames
// handed to the H.264 encoder, the progress line and the contact sheet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture_options.h"
#include "tools/capture_progress.h"
#include "tools/capture_sheet.h"
#include "tools/capture_stretches.h"
#include "tools/capture_video.h"
#include "tools/capture_yuv.h"

namespace {

bool parse(std::vector<std::string> args, CaptureOptions& options, std::string& error) {
    args.insert(args.begin(), "zandrik-capture");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return parse_capture_options(static_cast<int>(argv.size()), argv.data(), options, error) ==
           command_line::Outcome::run;
}

TEST(CaptureOptions, ReadsVideoSizeStretchAndSheet) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({"-o", "Show.MKV", "--size", "1920x1080", "--fps", "60", "--from", "3", "--to", "7"}, o, error))
        << error;
    EXPECT_EQ(o.video_format, VideoFormat::ffv1_flac);
    EXPECT_EQ(o.video_width, 1920);
    EXPECT_EQ(o.video_height, 1080);
    EXPECT_EQ(o.frames_per_second, 60);
    EXPECT_EQ(o.from.position, 3);
    EXPECT_EQ(o.to.position, 7);

    ASSERT_TRUE(parse({"-o", "a.mp4", "--square-pixels"}, o, error)) << error;
    EXPECT_EQ(o.video_format, VideoFormat::h264_aac);
    EXPECT_EQ(o.video_width, 1600);
    EXPECT_EQ(o.video_height, 1000) << "square pixels keep 5x5 blocks by default";
    EXPECT_FALSE(o.to.set());
    EXPECT_EQ(o.h264_preset, "slow");

    // --every counts frames with --frames and seconds with --sheet.
    ASSERT_TRUE(parse({"--frames", "d", "--every", "35"}, o, error)) << error;
    EXPECT_EQ(o.every, 35);
    ASSERT_TRUE(parse({"--sheet", "s.png", "--every", "2.5"}, o, error)) << error;
    EXPECT_DOUBLE_EQ(o.sheet_every_seconds, 2.5);

    ASSERT_TRUE(parse({"-o", "a.mp4", "--quality", "28", "--preset", "veryfast"}, o, error)) << error;
    EXPECT_EQ(o.h264_quality, 28);
    EXPECT_EQ(o.h264_preset, "veryfast");
}

TEST(CaptureOptions, StretchByTimeOrPart) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--audio", "a.wav", "--from", "1:30", "--to", "2:05.5"}, o, error)) << error;
    EXPECT_DOUBLE_EQ(o.from.seconds, 90);
    EXPECT_EQ(o.from.position, -1);
    EXPECT_DOUBLE_EQ(o.to.seconds, 125.5);

    ASSERT_TRUE(parse({"--audio", "a.wav", "--part", "fog"}, o, error)) << error;
    EXPECT_EQ(o.from.position, 31);
    EXPECT_EQ(o.to.position, 36);
    ASSERT_TRUE(parse({"--audio", "a.wav", "--part", "light"}, o, error)) << error;
    EXPECT_EQ(o.from.position, 36);
    EXPECT_FALSE(o.to.set()) << "the last part runs to the end of the show";
    // The parts follow each other without a gap.
    for (std::size_t i = 1; i < std::size(show_parts); ++i)
        EXPECT_EQ(show_parts[i].first_position, show_parts[i - 1].end_position) << show_parts[i].name;
}

TEST(CaptureOptions, RefusesWithAReason) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"-o", "show.avi"}, "-o takes a file ending in .mp4 (H.264) or .mkv (lossless), not 'show.avi'"},
        {{"-o"}, "-o needs a value (FILE)"},
        {{"-o", "a.mp4", "-o", "b.mp4"}, "-o is given twice"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{}, "nothing to write: give -o FILE.mp4 or FILE.mkv, --frames DIR, --sheet FILE, --audio FILE or "
             "--hashes FILE"},
        {{"-o", "a.mp4", "--quality", "52"}, "--quality takes a whole number from 0 to 51, not '52'"},
        {{"-o", "a.mp4", "--preset", "warp"},
         "--preset takes one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, "
         "not 'warp'"},
        {{"-o", "a.mkv", "--quality", "18"}, "--quality is for H.264 (-o FILE.mp4); FILE.mkv is lossless"},
        {{"--audio", "a.wav", "--from", "1:75"},
         "--from takes a song position from 0 to 255 or a time such as 1:30, not '1:75'"},
        {{"--audio", "a.wav", "--from", "1:5"},
         "--from takes a song position from 0 to 255 or a time such as 1:30, not '1:5'"},
        {{"--audio", "a.wav", "--to", "2:00", "--from", "2:00"}, "--to must come after --from"},
        {{"--audio", "a.wav", "--part", "fog", "--to", "30"},
         "--part chooses the stretch itself; leave out --from and --to"},
        {{"-o", "a.mp4", "--size", "1601x1200"}, "--size 1601x1200: H.264 needs an even width and height"},
        {{"-o", "a.mkv", "--size", "1600"}, "--size takes WIDTHxHEIGHT, each 16 to 8192, not '1600'"},
        {{"-o", "a.mkv", "--size", "8x8"}, "--size takes WIDTHxHEIGHT, each 16 to 8192, not '8x8'"},
        {{"--audio", "a.wav", "--size", "640x480"}, "--size needs -o FILE"},
        {{"--audio", "a.wav", "--square-pixels"}, "--square-pixels needs -o FILE"},
        {{"--from", "256"}, "--from takes a song position from 0 to 255 or a time such as 1:30, not '256'"},
        {{"--to", "0"}, "--to takes a song position from 1 to 256 or a time such as 1:30, not '0'"},
        {{"--audio", "a.wav", "--from", "5", "--to", "5"}, "--to must come after --from"},
        {{"--sheet", "s.png", "--every", "0"}, "--every takes seconds above 0, not '0'"},
        {{"--sheet", "s.png", "--every", "nan"}, "--every takes seconds above 0, not 'nan'"},
        {{"--sheet", "s.png", "--frames", "d", "--every", "2"},
         "--every is ambiguous with both --frames and --sheet; capture them in two runs"},
        {{"--audio", "a.wav", "--every", "2"}, "--every needs --frames DIR or --sheet FILE"},
        {{"-o", "a.mp4", "--look", "crt"}, "--look takes one of sharp, blocks, vga, not 'crt'"},
        {{"--audio", "a.wav", "--look", "vga"}, "--look needs -o FILE"},
        {{"-o", "a.mp4", "--look", "vga", "--square-pixels"}, "--look draws 4:3; leave out --square-pixels"},
        {{"-o", "a.mkv", "--look", "vga", "--size", "320x200"},
         "--look needs a video larger than the show's own 320x200"},
        {{"-o", "a.mkv", "--encoders", "4"}, "--encoders is for H.264 (-o FILE.mp4); FILE.mkv is lossless"},
        {{"-o", "a.mp4", "--encoders", "0"}, "--encoders takes a whole number from 1 to 64, not '0'"},
        {{"-o", "a.mkv", "--stretches", "4"}, "--stretches is for H.264 (-o FILE.mp4); FILE.mkv is lossless"},
        {{"--audio", "a.wav", "--stretches", "4"}, "--stretches needs -o FILE"},
        {{"-o", "a.mp4", "--stretches", "1001"}, "--stretches takes a whole number from 1 to 1000, not '1001'"},
    };
    for (const auto& c : cases) {
        CaptureOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
}

TEST(VideoPicture, KeepsFourToThreeOrEightToFiveInsideTheVideo) {
    const struct {
        int width, height;
        bool square;
        video::Viewport expected;
    } cases[] = {
        {1600, 1200, false, {0, 0, 1600, 1200}},
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {1600, 1000, true, {0, 0, 1600, 1000}},
        {1920, 1080, true, {96, 0, 1728, 1080}},
        {1280, 1024, false, {0, 32, 1280, 960}},
        {320, 200, false, {0, 0, 320, 200}},  // the native master: the player shows it at 4:3
    };
    for (const auto& c : cases) {
        const video::Viewport v = video_picture(c.width, c.height, c.square);
        EXPECT_EQ(v.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(v.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(v.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.expected.height) << c.width << "x" << c.height;
    }
}

TEST(Yuv, Bt709LimitedRange) {
    const struct {
        uint16_t rgb565;
        Yuv expected;
    } cases[] = {
        {0x0000, {16, 128, 128}},   // black
        {0xFFFF, {235, 128, 128}},  // white
        {0xF800, {63, 102, 240}},   // red
        {0x07E0, {173, 42, 26}},    // green
        {0x001F, {32, 240, 118}},   // blue
    };
    for (const auto& c : cases) {
        const Yuv yuv = rgb565_to_yuv(c.rgb565);
        EXPECT_EQ(yuv.y, c.expected.y) << std::hex << c.rgb565;
        EXPECT_EQ(yuv.cb, c.expected.cb) << std::hex << c.rgb565;
        EXPECT_EQ(yuv.cr, c.expected.cr) << std::hex << c.rgb565;
    }
}

// A frame of vertical stripes one pixel wide, alternating two colours, and
// one red pixel: at 1600x1200 each source pixel must become a 5x6 luma
// block, and chroma samples straddling two blocks must average them.
TEST(Yuv, EachPixelBecomesAFiveBySixBlockAndChromaAveragesTheBlocksItCovers) {
    std::vector<uint16_t> frame(64000);
    for (int i = 0; i < 64000; ++i) frame[i] = (i % 320) % 2 == 0 ? 0x0000 : 0xFFFF;
    frame[100 * 320 + 50] = 0xF800;
    YuvScaler scaler(1600, 1200, {0, 0, 1600, 1200});
    std::vector<uint8_t> out(scaler.frame_bytes());
    ASSERT_EQ(out.size(), 1600u * 1200 * 3 / 2);
    scaler.convert(frame.data(), out.data());

    for (int y = 0; y < 1200; y += 7)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(out[y * 1600 + x], rgb565_to_yuv(frame[(y / 6) * 320 + x / 5]).y) << x << "," << y;
    // Chroma column 2 covers output columns 4 and 5: source columns 0 and 1,
    // black and white, both neutral; at the red pixel the chroma is red's
    // where the 2x2 lies wholly inside its block (columns 250..254, rows 600..605).
    const uint8_t* cb = out.data() + 1600 * 1200;
    const uint8_t* cr = cb + 800 * 600;
    EXPECT_EQ(cb[0 * 800 + 2], 128);
    EXPECT_EQ(cr[301 * 800 + 126], rgb565_to_yuv(0xF800).cr);
    // Column pair 254, 255 spans red and the white stripe beside it.
    const int mixed = (rgb565_to_yuv(0xF800).cr * 2 + rgb565_to_yuv(0xFFFF).cr * 2 + 2) / 4;
    EXPECT_EQ(cr[301 * 800 + 127], mixed);
}

TEST(Yuv, BarsAroundThePictureAreBlack) {
    std::vector<uint16_t> frame(64000, 0xFFFF);
    const video::Viewport picture = video_picture(1920, 1080, false);  // 1440x1080 at x 240
    YuvScaler scaler(1920, 1080, picture);
    std::vector<uint8_t> out(scaler.frame_bytes());
    scaler.convert(frame.data(), out.data());
    for (int y : {0, 539, 1079}) {
        EXPECT_EQ(out[y * 1920 + 0], 16);
        EXPECT_EQ(out[y * 1920 + 239], 16);
        EXPECT_EQ(out[y * 1920 + 240], 235);
        EXPECT_EQ(out[y * 1920 + 1679], 235);
        EXPECT_EQ(out[y * 1920 + 1680], 16);
    }
    const uint8_t* cr = out.data() + 1920 * 1080 + 960 * 540;
    EXPECT_EQ(cr[0], 128);
    EXPECT_EQ(cr[270 * 960 + 500], 128);  // white is neutral too
}

TEST(Progress, ShowsFramesPositionTimesAndSpeed) {
    EXPECT_EQ(format_clock(0), "0:00");
    EXPECT_EQ(format_clock(59.9), "0:59");
    EXPECT_EQ(format_clock(307.2), "5:07");
    EXPECT_EQ(format_clock(3725), "1:02:05");

    // A quarter done after 10 s, the show running 7.5 times faster than real time.
    const ProgressState state{5000, 20000, 9, 75.0, 10.0};
    EXPECT_EQ(format_progress(state, 120),
              "[#######.......................] 5000/20000 frames  pos 9  0:10 elapsed  0:30 left  7.5x real time");
    // No room for the bar: the figures stay, cut to the width.
    EXPECT_EQ(format_progress(state, 40), " 5000/20000 frames  pos 9  0:10 elapsed");
    // An unknown length: no bar and no estimate.
    EXPECT_EQ(format_progress({70, 0, 0, 1.0, 0.5}, 80), " 70 frames  pos 0  0:00 elapsed  2.0x real time");
}

// Encoding in stretches: the bar and the figures count frames encoded, the
// show's own count follows.
TEST(Progress, CountsFramesEncodedWhenTheShowRunsAhead) {
    const ProgressState state{5000, 20000, 30, 75.0, 10.0, 16000};
    EXPECT_EQ(format_progress(state, 140),
              "[#######.......................] 5000/20000 frames encoded  show at 16000, pos 30  0:10 elapsed  "
              "0:30 left  7.5x real time");
}

// Even stretches cover the frames in order, each about as long as the others.
TEST(Stretches, EvenStretchesCoverTheFramesInOrder) {
    EXPECT_EQ(stretch_starts(17857, 15).front(), 0u);
    for (const int count : {1, 2, 3, 15}) {
        const std::vector<uint64_t> starts = stretch_starts(1000, count);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint64_t end = i + 1 < count ? starts[i + 1] : 1000;
            EXPECT_LT(starts[i], end);
            EXPECT_LE(end - starts[i], 1000 / count + 1u);
            EXPECT_GE(end - starts[i], 1000u / count);
        }
    }
}

// The plan for a queue of encoders: longest stretches first, none shorter
// than the least (the last below twice it), the first round of encoders
// given well under the whole (so they end near the others), and a capture
// too short for two stretches left to one.
TEST(Stretches, TaperedPlanCutsLongestFirstAndNoneTooShort) {
    const struct {
        uint64_t frames;
        int encoders;
        uint64_t least;
    } cases[] = {{17857, 15, 240}, {17857, 4, 240}, {17857, 1, 240}, {1200, 15, 240},
                 {480, 15, 240},   {479, 15, 240},  {1, 15, 240},    {100000, 64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.encoders << " encoders");
        const std::vector<uint64_t> starts = tapered_stretch_starts(c.frames, c.encoders, c.least);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0u);
        if (c.frames < 2 * c.least) {
            EXPECT_EQ(starts.size(), 1u);
            continue;
        }
        ASSERT_GE(starts.size(), 2u);
        std::vector<uint64_t> lengths;
        for (std::size_t i = 0; i < starts.size(); ++i)
            lengths.push_back((i + 1 < starts.size() ? starts[i + 1] : c.frames) - starts[i]);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], c.least) << "stretch " << i;
            if (i + 1 < lengths.size()) {
                if (i > 0) {
                    EXPECT_LE(lengths[i], lengths[i - 1]) << "stretch " << i;
                }
            } else {
                EXPECT_LT(lengths[i], 2 * std::max(c.least, lengths.front())) << "the last";
            }
        }
        EXPECT_LE(lengths.front(), std::max(c.least, c.frames / (2 * c.encoders) + 1));
        uint64_t first_round = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(lengths.size(), c.encoders); ++i)
            first_round += lengths[i];
        if (lengths.size() > static_cast<std::size_t>(c.encoders)) {
            EXPECT_LT(first_round, c.frames * 6 / 10) << "the first round leaves the rest to share out";
        }
    }
}

// One x264 thread while enough stretches are still to start to keep every
// encoder busy, two for the last round, four for its last third.
TEST(Stretches, LastRoundsGetMoreThreads) {
    const struct {
        int index, stretches, encoders, threads;
    } cases[] = {{0, 48, 15, 1},  {32, 48, 15, 1}, {33, 48, 15, 2}, {42, 48, 15, 2}, {43, 48, 15, 4},
                 {47, 48, 15, 4}, {0, 3, 15, 4},   {0, 2, 1, 1},    {1, 2, 1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(stretch_threads(c.index, c.stretches, c.encoders), c.threads)
            << "stretch " << c.index << " of " << c.stretches << ", " << c.encoders << " encoders";
}

// A frame's weight: a flat picture shown again is the unit; detail across
// neighbours and change since the frame before each add to it, the full
// swing of either the most; a first frame counts as changed throughout.
TEST(Stretches, FrameWeightGrowsWithDetailAndChange) {
    constexpr std::size_t pixels = 320 * 200;
    const std::vector<uint16_t> grey(pixels, 0x8410), other_grey(pixels, 0x4208);
    std::vector<uint16_t> stripes(pixels);
    for (std::size_t i = 0; i < pixels; ++i) stripes[i] = i % 2 ? 0xffff : 0x0000;
    std::vector<uint16_t> half_changed = grey;
    std::fill(half_changed.begin(), half_changed.begin() + pixels / 2, 0x4208);

    const double still = frame_weight(grey.data(), grey.data());
    EXPECT_EQ(still, 1);
    const double all_changed = frame_weight(other_grey.data(), grey.data());
    EXPECT_GT(all_changed, 10 * still);
    EXPECT_EQ(frame_weight(other_grey.data(), nullptr), all_changed);
    EXPECT_NEAR(frame_weight(half_changed.data(), grey.data()) - 1, (all_changed - 1) / 2, 0.01)
        << "the change counts by the pixels changed";
    const double detailed = frame_weight(stripes.data(), stripes.data());
    EXPECT_GT(detailed, 100) << "full swing between every pair of neighbours";
    EXPECT_EQ(frame_weight(stripes.data(), grey.data()), detailed + all_changed - 1);
}

TEST(Sheet, LabelsTimePositionAndFrame) {
    EXPECT_EQ(sheet_label({8065, 8065 / 70.0, 15, {}}), "1:55.21  POS 15  #8065");
    EXPECT_EQ(sheet_label({0, 0, 0, {}}), "0:00.00  POS 0  #0");
}

TEST(Sheet, DrawsTheGlyphsAndLeavesUnknownCharactersBlank) {
    video::RgbImage image(40, 10);
    const int width = draw_text(image, 1, 1, "1x", 1, {255, 0, 0});
    EXPECT_EQ(width, 11);
    // The 5x7 '1': the stem down column 2, the foot across row 6.
    const char* rows[7] = {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(image.at(1 + c, 1 + r)[0], rows[r][c] == '#' ? 255 : 0) << r << "," << c;
    for (int y = 0; y < 10; ++y)
        for (int x = 7; x < 40; ++x) ASSERT_EQ(image.at(x, y)[0], 0) << "'x' is not in the font";
}

TEST(Sheet, PutsFramesInRowsOfSixWithTheirLabels) {
    std::vector<SheetFrame> frames;
    for (int i = 0; i < 7; ++i) frames.push_back({static_cast<uint64_t>(i), i * 10.0, 0, std::vector<uint16_t>(64000, 0x001F)});
    frames[6].pixels[0] = 0xF800;  // the seventh frame's top-left pixel red
    const video::RgbImage sheet = compose_sheet(frames, false);
    EXPECT_EQ(sheet.width, 8 + 6 * (320 + 8));
    EXPECT_EQ(sheet.height, 8 + 2 * (240 + 8));
    // The seventh frame starts the second row; its first pixel is red, the
    // rest of the picture blue, the label box at its bottom left black.
    const uint8_t* red = sheet.at(8, 8 + 248);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[2], 0);
    const uint8_t* blue = sheet.at(8 + 300, 8 + 248 + 100);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    const uint8_t* box = sheet.at(8 + 1, 8 + 248 + 239);
    EXPECT_EQ(box[0] + box[1] + box[2], 0);
    // Square pixels: 320x200 thumbnails.
    EXPECT_EQ(compose_sheet(frames, true).height, 8 + 2 * (200 + 8));
}

}  // namespace
