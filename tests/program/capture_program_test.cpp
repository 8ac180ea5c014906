// zandrik-capture, run as a user runs it: option errors stop it before the
// show with a reason, and a capture of a short show writes frames, hashes and
// a WAV that agree with each other and come out the same on every run.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;

// Runs zandrik-capture in a fresh temporary directory per test and judges it by exit code, output
// streams and the files it leaves. The main test takes one capture with raw frames and one with
// PNGs, then recomputes what they should hold: it hashes the raw files to check the hash list,
// widens the same raw files to RGB to check the PNGs, and measures the WAV against the number of
// hash lines. The raw frames link the two runs, so both must use the same frame step. The readers
// answer bad input with empty or partial data, which the comparisons then report.
constexpr std::size_t frame_bytes = 128000;

// The program is started from inside the test's directory, so install() must have put it there
// first.
Command capture_command(const TempDir& dir, std::vector<std::string> args) {
    Command command;
    command.program = dir.file("zandrik-capture");
    command.args = std::move(args);
    command.environment = headless_environment();
    // Two minutes, because a run may play the whole short show; callers check timed_out or the
    // exit code.
    command.time_limit_ms = 120000;
    return command;
}

// The module is left out of the installed files because the short one is written under its name
// instead.
void install_short_show(const TempDir& dir) {
    install(dir, "zandrik-capture", {"zandrik.dat", "ZANDRIK.3DS"});
    write_file(dir.file("ZANDRIK.XM"), short_module());
}

TEST(CaptureProgram, RefusesBadOptionsAndUnwritableOutputsBeforeTheShow) {
    TempDir dir;
    install_short_show(dir);
    // An ordinary file where --frames needs a directory.
    write_file(dir.file("plain_file"), {1, 2, 3});
    // The parent directory does not exist, so the file cannot be created there.
    const std::string missing = dir.file("missing/out");
    constexpr int usage = 2, failure = 1;
    const struct {
        std::vector<std::string> args;
        int exit_code;
        // Searched for after the "zandrik-capture: " prefix, so more text may follow it; the
        // plain_file row relies on this and leaves the system's reason open.
        std::string reason;
    } cases[] = {
        {{"--fps", "0"}, usage, "--fps takes a whole number from 1 to 70, not '0'"},
        {{"--fps", "71"}, usage, "--fps takes a whole number from 1 to 70, not '71'"},
        {{"--fps", "7x"}, usage, "--fps takes a whole number from 1 to 70, not '7x'"},
        {{"--frames", "f", "--every", "0"}, usage, "--every takes a whole number from 1 up, not '0'"},
        {{"--hashes", "h", "--every", "2"}, usage, "--every needs --frames DIR"},
        {{"--hashes", "h", "--raw"}, usage, "--raw needs --frames DIR"},
        {{"--hashes"}, usage, "--hashes needs a value"},
        {{"--loud"}, usage, "unknown option '--loud'"},
        {{"--hashes", missing}, failure, missing + ": No such file or directory"},
        {{"--audio", missing}, failure, missing + ": No such file or directory"},
        {{"--frames", dir.file("plain_file")}, failure, dir.file("plain_file") + ": "},
    };
    for (const auto& c : cases) {
        // Every row has at least one argument, so args[0] is valid; the second is added only where
        // there is one.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Result result = run(capture_command(dir, c.args), "");
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_NE(result.err.find("zandrik-capture: " + c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << "the show ran";
    }
}

// A data file the show cannot read: the show's own error line reaches the
// user on standard error, standard output stays empty, exit code 1.
TEST(CaptureProgram, TheShowsErrorLineGoesToStandardError) {
    TempDir dir;
    // ZANDRIK.3DS is left out on purpose: the options are valid and the module is there, so the
    // scene file is what fails to load.
    install(dir, "zandrik-capture", {"zandrik.dat"});
    write_file(dir.file("ZANDRIK.XM"), short_module());
    const Result result = run(capture_command(dir, {"--hashes", dir.file("h.txt")}), "");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("zandrik-capture: the show stopped: Error(MORVIK:LOAD:3DS): Couldn't open the file"),
              std::string::npos)
        << result.err;
}

// One line of the --hashes file: three decimal numbers and a 64-bit hash in hexadecimal.
struct HashLine {
    unsigned frame, ticks, position;
    unsigned long long hash;
};

// Stops at the first malformed line, marks the test as failed and returns the lines before it. A
// file that cannot be opened gives an empty list, so callers have to check the count.
std::vector<HashLine> read_hashes(const std::string& path) {
    std::vector<HashLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        HashLine line{};
        // Sixteen digits and the terminating zero.
        char hex[17] = {};
        int used = 0;
        // %n stores the characters consumed but does not add to the result, so a full match
        // returns 4. Comparing it with the line's length rejects trailing text, and the size check
        // rejects a hash printed without its leading zeros.
        if (std::sscanf(text.c_str(), "%u %u %u %16[0-9a-f]%n", &line.frame, &line.ticks, &line.position, hex,
                        &used) != 4 ||
            used != static_cast<int>(text.size()) || std::string(hex).size() != 16) {
            ADD_FAILURE() << "bad hash line: " << text;
            break;
        }
        line.hash = std::stoull(hex, nullptr, 16);
        lines.push_back(line);
    }
    return lines;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, and the unsigned product wraps
// modulo 2^64 as the hash requires. Swapping the two steps would give different hashes.
unsigned long long fnv1a(const std::vector<uint8_t>& bytes) {
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

// The PNG's pixels as 8-bit RGB, or empty when it does not decode as 320x200 RGB.
std::vector<uint8_t> decode_png(const std::string& path) {
    // libpng's simplified API wants the structure zeroed and the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it: 320 * 200 * 3 =
    // 192000 bytes for a proper frame.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // The size is tested first, so an image of other dimensions is not decoded at all.
    const bool ok = image.width == 320 && image.height == 200 &&
                    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    // Needed when the size test skipped the final read; after a completed read it does no harm.
    png_image_free(&image);
    return ok ? rgb : std::vector<uint8_t>{};
}

// Takes little-endian 16-bit pixels and fills the low bits of each component with its own top
// bits, so full intensity becomes 255 rather than 248. The bytes 00 F8 are 0xF800: red 31 gives 31
// << 3 | 31 >> 2 = 255, green and blue 0. The PNGs must be widened the same way to compare equal.
std::vector<uint8_t> widen_rgb565(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> rgb;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const unsigned p = raw[i] | raw[i + 1] << 8;
        const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        rgb.insert(rgb.end(), {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                               static_cast<uint8_t>(b << 3 | b >> 2)});
    }
    return rgb;
}

// Little-endian; the caller makes sure four bytes are there. The top byte is cast before its shift
// because a promoted int would overflow from 0x80 up.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Pads to six digits: frame 7 as PNG is frame_000007.png.
std::string frame_file(const std::string& dir, unsigned frame, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.%s", frame, extension);
    return dir + "/" + name;
}

TEST(CaptureProgram, ShortShowGivesMatchingFramesHashesAndAudioOnEveryRun) {
    TempDir dir;
    install_short_show(dir);
    // Must agree with the "7" passed to both runs below.
    constexpr unsigned every = 7;
    const std::string raw_dir = dir.file("raw"), png_dir = dir.file("png");
    const Result raw_run = run(capture_command(dir, {"--frames", raw_dir, "--raw", "--every", "7", "--hashes",
                                                     dir.file("a.txt"), "--audio", dir.file("a.wav")}),
                               "");
    const Result png_run = run(capture_command(dir, {"--frames", png_dir, "--every", "7", "--hashes",
                                                     dir.file("b.txt"), "--audio", dir.file("b.wav")}),
                               "");
    for (const Result* result : {&raw_run, &png_run}) {
        ASSERT_FALSE(result->timed_out);
        ASSERT_EQ(result->exit_code, 0) << result->out << result->err;
        EXPECT_EQ(result->out, "") << "the tool's standard output carries only what was asked for";
    }

    // The same show twice: the same frames and the same audio, byte for byte.
    const std::vector<HashLine> hashes = read_hashes(dir.file("a.txt"));
    // Keeps the loop below from passing on an empty or very short list.
    ASSERT_GT(hashes.size(), 100u);
    // Compares the whole text, so ticks and positions must repeat as well as hashes.
    EXPECT_EQ(read_file(dir.file("a.txt")), read_file(dir.file("b.txt")));
    const std::vector<uint8_t> wav = read_file(dir.file("a.wav"));
    EXPECT_EQ(wav, read_file(dir.file("b.wav")));

    // One hash line per frame; the N-th frames on disk carry the listed hashes.
    std::size_t files = 0;
    for (unsigned n = 0; n < hashes.size(); ++n) {
        // Frames count from 0 without gaps, so the index in the list is also the number in the
        // file name.
        ASSERT_EQ(hashes[n].frame, n);
        const bool written = n % every == 0;
        // Also checks that the frames in between were not written.
        EXPECT_EQ(fs::exists(frame_file(raw_dir, n, "raw")), written) << n;
        if (!written) continue;
        ++files;
        const std::vector<uint8_t> raw = read_file(frame_file(raw_dir, n, "raw"));
        // 320 * 200 pixels of two bytes each.
        ASSERT_EQ(raw.size(), frame_bytes);
        EXPECT_EQ(fnv1a(raw), hashes[n].hash) << "frame " << n;
        // A PNG that fails to decode comes back empty and so differs from the widened frame.
        EXPECT_EQ(decode_png(frame_file(png_dir, n, "png")), widen_rgb565(raw)) << "frame " << n;
    }
    // Rounds up because frame 0 is written: 701 frames give (701 + 6) / 7 = 101 files, frames 0 to
    // 700.
    EXPECT_EQ(files, (hashes.size() + every - 1) / every);
    EXPECT_EQ(std::distance(fs::directory_iterator(png_dir), fs::directory_iterator{}),
              static_cast<std::ptrdiff_t>(files));

    // A canonical 16-bit stereo PCM WAV as long as the frames shown.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight-byte header.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // A 16-byte format chunk is what puts the data chunk at offset 36.
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);   // PCM
    EXPECT_EQ(le16(wav, 22), 2);   // stereo
    const uint32_t rate = le32(wav, 24);
    EXPECT_EQ(rate, 48000u);
    // Bytes per second: two channels of two bytes per sample.
    EXPECT_EQ(le32(wav, 28), rate * 4);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    const double audio_seconds = (wav.size() - 44) / 4.0 / rate;
    // This run sets no --fps and is held to 70 frames per second; the sound may differ by two
    // frames, about 29 ms.
    EXPECT_NEAR(audio_seconds, hashes.size() / 70.0, 2 / 70.0);
    bool sound = false;
    // Starts behind the header and stops at the first sample that is not zero.
    for (std::size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = le16(wav, i) != 0;
    EXPECT_TRUE(sound) << "the WAV is silent";
}

// At 35 frames per second each frame is two ticks of the 70 Hz clock: half
// the frames for the same show.
TEST(CaptureProgram, FrameRateSetsFramesPerSecondOfTheShow) {
    TempDir dir;
    install_short_show(dir);
    std::size_t frames[2] = {};
    const char* rates[2] = {"70", "35"};
    for (int i = 0; i < 2; ++i) {
        // A list for each rate, h70.txt and h35.txt.
        const std::string list = dir.file(std::string("h") + rates[i] + ".txt");
        const Result result = run(capture_command(dir, {"--fps", rates[i], "--hashes", list}), "");
        ASSERT_EQ(result.exit_code, 0) << result.err;
        frames[i] = read_hashes(list).size();
    }
    // With 701 frames at 70, half is 350.5, so 347 to 354 frames pass at 35.
    EXPECT_NEAR(static_cast<double>(frames[1]), frames[0] / 2.0, 4.0);
}

}  // namespace
}  // namespace program_test
