// zandrik-capture run as a user runs it, against the real data files: the
// videos it writes through ffmpeg hold exactly the show's frames and sound,
// as long as the show, from the first frame; a --from/--to stretch is the
// same stretch of a whole capture; every failure names the file and reason.
// Short stretches and small sizes keep these runs to seconds.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/x_display.h"
#include "tools/capture_video.h"
#include "tools/capture_yuv.h"

namespace {

namespace fs = std::filesystem;
using program_test::Command;
using program_test::Result;

constexpr int sample_rate = 48000;
constexpr std::size_t frame_pixels = 320 * 200;

std::string bin(const std::string& program) { return std::string(ZANDRIK_BIN_DIR) + "/" + program; }

// A fresh directory for one test, removed afterwards.
class CaptureRun : public testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    Result capture(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
        Command command;
        command.program = bin("zandrik-capture");
        command.args = std::move(args);
        command.environment.set = std::move(env);
        command.time_limit_ms = 240000;
        return program_test::run(command, "");
    }

    void expect_success(const Result& outcome) {
        ASSERT_FALSE(outcome.timed_out);
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    }

    const program_test::TempDir temp_;
    const std::string dir_ = temp_.path();
};

bool have_ffmpeg() { return program_test::program_available("ffmpeg") && program_test::program_available("ffprobe"); }

// A tool on PATH, run to its end within two minutes.
Result run_tool(const char* tool, std::vector<std::string> args) {
    Command command;
    command.program = "/usr/bin/env";
    command.args = {tool};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.time_limit_ms = 120000;
    return program_test::run(command, "");
}

struct HashLine {
    unsigned long long frame;
    unsigned ticks, position;
    std::string hash;
    bool operator==(const HashLine&) const = default;
};

std::vector<HashLine> read_hashes(const std::string& path) {
    std::vector<HashLine> lines;
    std::ifstream in(path);
    HashLine line;
    while (in >> line.frame >> line.ticks >> line.position >> line.hash) lines.push_back(line);
    return lines;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's view of a file: the decoded pictures as 8-bit RGB or the sound as
// 16-bit stereo, written raw to `out`.
bool decode(const std::string& video, const std::vector<std::string>& what, const std::string& out) {
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", video};
    args.insert(args.end(), what.begin(), what.end());
    args.push_back(out);
    return run_tool("ffmpeg", args).exit_code == 0;
}

std::string hash_of_rgb24(const uint8_t* rgb) {
    // The 8-bit channels were widened from 5 and 6 bits by repeating their
    // top bits: dropping the low bits gives back the frame's RGB565 bytes.
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        const uint8_t* p = rgb + 3 * i;
        const unsigned pixel = (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;
        hash = (hash ^ (pixel & 0xFF)) * 0x100000001b3ull;
        hash = (hash ^ (pixel >> 8)) * 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// ffprobe's "key=value" lines for one stream, or the container.
std::string probe(const std::string& video, const std::string& select, const std::string& entries) {
    std::vector<std::string> args = {"-v", "error"};
    if (!select.empty()) args.insert(args.end(), {"-select_streams", select});
    args.insert(args.end(), {"-show_entries", entries, "-of", "default=noprint_wrappers=1", video});
    return run_tool("ffprobe", args).out;
}

double probe_number(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "=");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size() + 1);
}

// A stretch written to a lossless video carries the very frames the whole
// capture shows at those song positions, and the very samples heard while
// they are shown: the sound starts with the stretch's first frame.
TEST_F(CaptureRun, LosslessStretchHoldsTheWholeCapturesFramesAndSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    expect_success(capture({"--to", "2", "--hashes", file("whole.txt"), "--audio", file("whole.wav")}));
    expect_success(capture({"--from", "1", "--to", "2", "--hashes", file("part.txt"), "-o", file("part.mkv"),
                            "--size", "320x200", "--square-pixels"}));

    const std::vector<HashLine> whole = read_hashes(file("whole.txt")), part = read_hashes(file("part.txt"));
    ASSERT_GT(part.size(), 300u);
    std::vector<HashLine> expected;
    for (const HashLine& line : whole)
        if (line.position == 1) expected.push_back(line);
    EXPECT_EQ(part, expected) << "the stretch differs from the same positions of the whole capture";

    ASSERT_TRUE(decode(file("part.mkv"), {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24"}, file("part.rgb")));
    const std::vector<uint8_t> pictures = read_bytes(file("part.rgb"));
    ASSERT_EQ(pictures.size(), part.size() * frame_pixels * 3) << "one video frame per written frame";
    for (std::size_t i = 0; i < part.size(); ++i)
        ASSERT_EQ(hash_of_rgb24(pictures.data() + i * frame_pixels * 3), part[i].hash) << "video frame " << i;

    ASSERT_TRUE(decode(file("part.mkv"), {"-map", "0:a", "-f", "s16le"}, file("part.pcm")));
    const std::vector<uint8_t> sound = read_bytes(file("part.pcm")), wav = read_bytes(file("whole.wav"));
    const std::size_t first_sample = part.front().frame * sample_rate / 70;
    ASSERT_GT(wav.size(), 44 + first_sample * 4);
    const std::vector<uint8_t> heard(wav.begin() + 44 + static_cast<std::ptrdiff_t>(first_sample * 4), wav.end());
    ASSERT_EQ(sound.size(), heard.size()) << "the sound lasts as long as the frames";
    EXPECT_TRUE(sound == heard) << "the sound is not the whole capture's sound from the first frame on";
}

// Scaled with bars: every pixel is the nearest source pixel, the bars black.
TEST_F(CaptureRun, LosslessVideoScalesNearestIntoItsBars) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    expect_success(capture({"--to", "1", "--frames", file("raw"), "--raw", "--every", "100", "-o", file("v.mkv"),
                            "--size", "800x480"}));
    ASSERT_TRUE(decode(file("v.mkv"), {"-map", "0:v", "-vf", "select=not(mod(n\\,100))", "-vsync", "0", "-f",
                                       "rawvideo", "-pix_fmt", "rgb24"},
                       file("v.rgb")));
    const std::vector<uint8_t> pictures = read_bytes(file("v.rgb"));
    const std::size_t picture_bytes = 800 * 480 * 3;
    ASSERT_GE(pictures.size(), 5 * picture_bytes);
    for (std::size_t n = 0; n * picture_bytes < pictures.size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "raw/frame_%06zu.raw", n * 100);
        const std::vector<uint8_t> raw = read_bytes(file(name));
        ASSERT_EQ(raw.size(), frame_pixels * 2) << name;
        const uint8_t* picture = pictures.data() + n * picture_bytes;
        // 4:3 inside 800x480 is 640x480 at x 80: source column (x - 80 + 0.5) / 2, row (y + 0.5) / 2.4.
        for (int y = 0; y < 480; y += 3) {
            for (int x = 0; x < 800; x += 3) {
                const uint8_t* p = picture + (y * 800 + x) * 3;
                if (x < 80 || x >= 720) {
                    ASSERT_EQ(p[0] + p[1] + p[2], 0) << "bar at " << x << "," << y;
                    continue;
                }
                const int sx = (2 * (x - 80) + 1) * 320 / 1280, sy = (2 * y + 1) * 200 / 960;
                const unsigned pixel = raw[2 * (sy * 320 + sx)] | raw[2 * (sy * 320 + sx) + 1] << 8;
                const unsigned r = pixel >> 11, g = (pixel >> 5) & 63, b = pixel & 31;
                ASSERT_EQ(p[0], r << 3 | r >> 2) << name << " at " << x << "," << y;
                ASSERT_EQ(p[1], g << 2 | g >> 4) << name << " at " << x << "," << y;
                ASSERT_EQ(p[2], b << 3 | b >> 2) << name << " at " << x << "," << y;
            }
        }
    }
}

// An H.264 video lasts as long as the frames it shows, at 70 and at 60
// frames per second, and its sound starts with its first frame.
TEST_F(CaptureRun, H264VideoLastsAsLongAsItsFramesAndItsSoundStartsWithThem) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const int fps : {70, 60}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        const std::string video = file("v" + std::to_string(fps) + ".mp4");
        const std::string hashes = file("h" + std::to_string(fps) + ".txt");
        expect_success(capture(
            {"--to", "1", "--fps", std::to_string(fps), "-o", video, "--size", "320x240", "--hashes", hashes}));
        const double frames = static_cast<double>(read_hashes(hashes).size());
        ASSERT_GT(frames, 7 * fps);
        const std::string picture = probe(video, "v", "stream=start_time,duration,nb_frames,width,height");
        const std::string sound = probe(video, "a", "stream=start_time,duration,sample_rate,channels");
        EXPECT_EQ(probe_number(picture, "nb_frames"), frames);
        EXPECT_EQ(probe_number(picture, "width"), 320);
        EXPECT_EQ(probe_number(picture, "height"), 240);
        EXPECT_NEAR(probe_number(picture, "duration"), frames / fps, 0.5 / fps);
        EXPECT_NEAR(probe_number(sound, "duration"), frames / fps, 1.0 / fps);
        EXPECT_EQ(probe_number(picture, "start_time"), 0);
        EXPECT_EQ(probe_number(sound, "start_time"), 0);
        EXPECT_EQ(probe_number(sound, "channels"), 2);
        EXPECT_NE(probe(video, "v", "stream=profile").find("profile=High"), std::string::npos);
    }
}

// --size 320x200: the show's own pixels, marked to be shown at 4:3.
TEST_F(CaptureRun, NativeMasterIsTheShowsOwnPixelsShownAtFourToThree) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    expect_success(capture({"--to", "1", "-o", file("n.mkv"), "--size", "320x200"}));
    const std::string picture = probe(file("n.mkv"), "v", "stream=width,height,sample_aspect_ratio,display_aspect_ratio");
    EXPECT_EQ(probe_number(picture, "width"), 320);
    EXPECT_EQ(probe_number(picture, "height"), 200);
    EXPECT_NE(picture.find("display_aspect_ratio=4:3"), std::string::npos) << picture;
    EXPECT_NE(picture.find("sample_aspect_ratio=5:6"), std::string::npos) << picture;
}

// --look vga at 2880x2160, on a frame of the 3D scene: the rows' light
// swings with the 400 beam lines (a strong line in the spectrum of the row
// means, which the sharp picture lacks), and the mean light is sharp's.
TEST_F(CaptureRun, VgaLookShowsTheBeamLinesAtTheSharpPicturesLevel) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int width = 2880, height = 2160;
    double line_strength[2], mean[2];
    const char* looks[2] = {"vga", "sharp"};
    for (int l = 0; l < 2; ++l) {
        const std::string video = file(std::string(looks[l]) + ".mkv");
        expect_success(capture({"--from", "1:00", "--to", "1:00.02", "--fps", "60", "--size", "2880x2160", "--look",
                                looks[l], "-o", video}));
        ASSERT_TRUE(decode(video, {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"}, file("f.rgb")));
        const std::vector<uint8_t> rgb = read_bytes(file("f.rgb"));
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
        double light[256];
        for (int i = 0; i < 256; ++i) light[i] = std::pow(i / 255.0, 2.2);
        std::vector<double> rows(height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
                rows[y] += 0.2126 * light[p[0]] + 0.7152 * light[p[1]] + 0.0722 * light[p[2]];
            }
            rows[y] /= width;
        }
        double total = 0;
        for (double r : rows) total += r;
        mean[l] = total / height;
        // The spectrum's magnitude at 400 cycles over the picture's height,
        // against the median of the frequencies around it.
        const auto magnitude = [&rows](int cycles) {
            double re = 0, im = 0;
            for (int y = 0; y < height; ++y) {
                const double angle = 2 * M_PI * cycles * (y + 0.5) / height;
                re += rows[y] * std::cos(angle);
                im += rows[y] * std::sin(angle);
            }
            return std::hypot(re, im);
        };
        std::vector<double> around;
        for (int k = 340; k <= 460; k += 3)
            if (std::abs(k - 400) > 4) around.push_back(magnitude(k));
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        line_strength[l] = magnitude(400) / around[around.size() / 2];
    }
    EXPECT_GT(line_strength[0], 20) << "the beam lines' swing in the rows' light";
    EXPECT_LT(line_strength[1], 5) << "the sharp picture has no such lines";
    EXPECT_NEAR(mean[0] / mean[1], 1, 0.05) << "a viewer's mean light, vga against sharp";
}

// Ctrl+C halfway: no half video under the target name, an earlier file
// there untouched, and no temporary file left beside it, whether one encoder
// writes it or stretches are encoded side by side.
TEST_F(CaptureRun, InterruptedCaptureLeavesNoHalfFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {{"show.mkv", {}}, {"show.mp4", {"--encoders", "3", "--size", "320x240"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string video = file(c.name);
        std::ofstream(video) << "an earlier capture";
        Command command;
        command.program = bin("zandrik-capture");
        command.args = {"-o", video};
        command.args.insert(command.args.end(), c.options.begin(), c.options.end());
        command.time_limit_ms = 60000;
        program_test::Running running(command, "");
        ASSERT_TRUE(running.started());
        bool encoding = false;
        for (int attempt = 0; attempt < 400 && !encoding; ++attempt) {
            running.drain(50);
            std::error_code ignored;
            for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
                encoding |= entry.path().filename().string().find(".unfinished-") != std::string::npos &&
                            entry.is_regular_file(ignored) && entry.file_size(ignored) > 0;
        }
        ASSERT_TRUE(encoding) << "ffmpeg never started writing";
        running.send_signal(SIGINT);
        const Result result = running.finish();
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, SIGINT) << "ends as Ctrl+C ends a program";
        std::ifstream in(video);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "an earlier capture");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "files left behind";
        fs::remove(video);
    }
}

// A video encoded in stretches side by side shows every frame once, in order,
// across every join: losslessly encoded, each decoded picture is exactly its
// own frame's; at the usual quality each is nearer its own frame than its
// neighbours. The sound, one stream over the whole video, is a single
// encode's sound sample for sample, as long as the frames.
TEST_F(CaptureRun, StretchesJoinIntoEveryFrameOnceAndOneSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int width = 320, height = 240, fps = 60;
    // Six seconds of the 3D scene, where every frame moves.
    const std::vector<std::string> common = {"--from", "1:00", "--to", "1:06", "--fps", std::to_string(fps),
                                             "--size", "320x240"};
    constexpr int first_frame = 60 * fps;
    const auto with = [&common](std::vector<std::string> more) {
        more.insert(more.end(), common.begin(), common.end());
        return more;
    };
    expect_success(capture(with({"--frames", file("raw"), "--raw", "-o", file("one.mp4"), "--encoders", "1"})));
    std::vector<std::vector<uint8_t>> expected;  // each frame as the YUV the encoder was given
    YuvScaler scaler(width, height, video_picture(width, height, false));
    for (int n = first_frame;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "raw/frame_%06d.raw", n);
        if (!fs::exists(file(name))) break;
        const std::vector<uint8_t> raw = read_bytes(file(name));
        ASSERT_EQ(raw.size(), frame_pixels * 2);
        std::vector<uint16_t> pixels(frame_pixels);
        std::memcpy(pixels.data(), raw.data(), raw.size());
        expected.emplace_back(scaler.frame_bytes());
        scaler.convert(pixels.data(), expected.back().data());
    }
    ASSERT_EQ(expected.size(), 360u);
    ASSERT_TRUE(decode(file("one.mp4"), {"-map", "0:a", "-f", "s16le"}, file("one.pcm")));
    const std::vector<uint8_t> single_sound = read_bytes(file("one.pcm"));
    ASSERT_NEAR(static_cast<double>(single_sound.size()), 6.0 * sample_rate * 4, 1024 * 4);

    constexpr std::size_t luma = static_cast<std::size_t>(width) * height;
    const auto luma_distance = [](const uint8_t* a, const uint8_t* b) {
        long sum = 0;
        for (std::size_t i = 0; i < luma; ++i) sum += std::abs(a[i] - b[i]);
        return sum;
    };
    // More stretches than encoders: the later ones wait in the queue and
    // are started as others end, after the show has gone past them.
    const struct {
        const char* quality;
        const char* stretches;
        const char* encoders;
        bool lossless;
    } cases[] = {{"0", "3", "3", true},
                 {"25", "2", "2", false},
                 {"25", "7", "2", false},  // 7: no stretch a whole millisecond
                 {"0", "5", "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.stretches << " stretches, "
                                        << c.encoders << " at once");
        const std::string video = file(std::string("s") + c.quality + "_" + c.stretches + "_" + c.encoders + ".mp4");
        const std::string times_file = file("times.txt");
        expect_success(capture(with({"-o", video, "--quality", c.quality, "--stretches", c.stretches, "--encoders",
                                     c.encoders, "--stretch-times", times_file})));
        // The stretches' table: every frame in one stretch, in order, and
        // never more encoders running at once than asked for.
        {
            std::ifstream table(times_file);
            std::string line;
            struct Row {
                uint64_t first, frames;
                double started, ended;
            };
            std::vector<Row> rows;
            while (std::getline(table, line)) {
                if (line.starts_with("#")) continue;
                std::istringstream fields(line);
                int index = 0, threads = 0;
                Row row{};
                fields >> index >> row.first >> row.frames >> threads >> row.started >> row.ended;
                ASSERT_TRUE(fields) << line;
                EXPECT_GE(threads, 1) << line;
                EXPECT_LT(row.started, row.ended) << line;
                rows.push_back(row);
            }
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::stoi(c.stretches)));
            uint64_t next = 0;
            for (const Row& row : rows) {
                EXPECT_EQ(row.first, next);
                next += row.frames;
            }
            EXPECT_EQ(next, 360u);
            for (const Row& row : rows) {
                const auto running = std::count_if(rows.begin(), rows.end(), [&row](const Row& other) {
                    return other.started <= row.started && row.started < other.ended;
                });
                EXPECT_LE(running, std::stoi(c.encoders)) << "encoders at once when one started at " << row.started;
            }
        }
        const std::string picture = probe(video, "v", "stream=start_time,duration,nb_frames");
        EXPECT_EQ(probe_number(picture, "nb_frames"), 360);
        EXPECT_NEAR(probe_number(picture, "duration"), 6.0, 0.5 / fps);
        EXPECT_EQ(probe_number(picture, "start_time"), 0);
        EXPECT_EQ(probe_number(probe(video, "a", "stream=start_time"), "start_time"), 0);
        // Every frame 1/60 s after the one before, across the joins too.
        std::istringstream times(run_tool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                                      "packet=pts_time", "-of", "csv=p=0", video})
                                     .out);
        std::vector<double> shown;
        for (double t; times >> t;) shown.push_back(t);
        std::sort(shown.begin(), shown.end());
        ASSERT_EQ(shown.size(), 360u);
        for (std::size_t n = 0; n < shown.size(); ++n)
            ASSERT_NEAR(shown[n], static_cast<double>(n) / fps, 1e-4) << "frame " << n << " shown at the wrong time";

        ASSERT_TRUE(decode(video, {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "yuv420p"}, file("s.yuv")));
        const std::vector<uint8_t> pictures = read_bytes(file("s.yuv"));
        const std::size_t frame_bytes = scaler.frame_bytes();
        int told_apart = 0;
        ASSERT_EQ(pictures.size(), expected.size() * frame_bytes) << "one picture per frame";
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const uint8_t* got = pictures.data() + n * frame_bytes;
            if (c.lossless) {
                ASSERT_EQ(std::memcmp(got, expected[n].data(), frame_bytes), 0) << "picture " << n;
                continue;
            }
            // Nearer its own frame than any frame within two of it that differs
            // from it by more than the coding's own error (in slow fades the
            // frames differ by less than that).
            const long own = luma_distance(got, expected[n].data());
            for (std::size_t m = n >= 2 ? n - 2 : 0; m <= std::min(n + 2, expected.size() - 1); ++m) {
                if (m == n || luma_distance(expected[m].data(), expected[n].data()) <= 2 * own) continue;
                ++told_apart;
                EXPECT_LT(own, luma_distance(got, expected[m].data())) << "picture " << n << " looks like frame " << m;
            }
        }
        if (!c.lossless) {
            EXPECT_GT(told_apart, 300) << "too few frames told apart from their neighbours";
        }
        ASSERT_TRUE(decode(video, {"-map", "0:a", "-f", "s16le"}, file("s.pcm")));
        EXPECT_TRUE(read_bytes(file("s.pcm")) == single_sound) << "the sound differs from a single encode's";
    }
}

TEST_F(CaptureRun, ContactSheetHasAFrameEverySoManySeconds) {
    expect_success(capture({"--to", "2", "--sheet", file("sheet.png"), "--every", "5"}));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file("sheet.png").c_str()));
    png_image_free(&image);
    // 15.4 s of show: frames at 0, 5, 10 and 15 s, one row of 4.
    EXPECT_EQ(image.width, 8u + 4 * 328);
    EXPECT_EQ(image.height, 8u + 248);
}

// A failure before the show names the file or option and the reason, and the
// show never starts; ffmpeg stopping halfway ends the capture with exit code
// 1 and no unfinished video left behind.
TEST_F(CaptureRun, FailuresNameTheFileAndTheReason) {
    const std::string missing = file("no/such/dir/show.mp4");
    fs::create_directory(file("a_directory.mkv"));
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string reason;
    } cases[] = {
        {{"-o", file("show.mp4")}, {{"PATH", dir_}}, "ffmpeg: not found on PATH"},
        {{"-o", missing}, {}, missing + ": No such file or directory"},
        {{"-o", file("a_directory.mkv")}, {}, file("a_directory.mkv") + ": Is a directory"},
        {{"--sheet", missing + ".png"}, {}, missing + ".png: No such file or directory"},
        {{"--audio", file("a.wav"), "--from", "250"}, {}, "--from 250: the song has positions 0 to "},
        {{"--audio", file("a.wav"), "--to", "256"}, {}, "--to 256: the song ends at position "},
        {{"--audio", file("a.wav"), "--from", "59:00"}, {}, "--from 59:00: the show is "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result outcome = capture(c.args, c.env);
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_NE(outcome.err.find("zandrik-capture: " + c.reason), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << "the show started";
    }
    EXPECT_FALSE(fs::exists(file("show.mp4")));

    // An ffmpeg that takes nothing and fails.
    const std::string fake = file("ffmpeg");
    std::ofstream(fake) << "#!/bin/sh\nexit 3\n";
    fs::permissions(fake, fs::perms::owner_all);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", file("show.mkv")},
                                                {"-o", file("show.mp4"), "--encoders", "2", "--to", "0:20"}}) {
        SCOPED_TRACE(args[1]);
        const Result outcome = capture(args, {{"PATH", dir_ + ":/usr/bin:/bin"}});
        ASSERT_FALSE(outcome.timed_out) << "a stopped ffmpeg must not hang the capture";
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_NE(outcome.err.find("zandrik-capture: " + args[1]), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("ffmpeg"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(args[1]));
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }

    // A stretch that waited in the queue fails once it is started, after
    // the show has ended and the stretches before it were written: the
    // capture names it and leaves nothing behind.
    const std::string real_ffmpeg = run_tool("sh", {"-c", "command -v ffmpeg"}).out;
    ASSERT_FALSE(real_ffmpeg.empty());
    std::ofstream(fake) << "#!/bin/sh\ncase \"$*\" in *stretch_002*) exit 3;; esac\nexec "
                        << real_ffmpeg.substr(0, real_ffmpeg.find('\n')) << " \"$@\"\n";
    const std::string video = file("queued.mp4");
    const Result outcome = capture({"-o", video, "--stretches", "4", "--encoders", "1", "--to", "0:06", "--size",
                                    "320x240", "--quiet"},
                                   {{"PATH", dir_ + ":/usr/bin:/bin"}});
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("zandrik-capture: " + video + " (stretch 3): ffmpeg failed (exit code 3)"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(video));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

}  // namespace
