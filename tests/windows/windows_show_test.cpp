// The Windows build under Wine against the native build: the whole show on
// the offline clock (every frame's hash and the sound, byte for byte), the
// demo's console text and exit codes when a data file is bad, --help and
// --version, and the live show on a private X server and sound server:
// banners, prompt, a key starts it, its pictures are the offline show's,
// its sound reaches the speaker, F12 saves the frame on screen, F11 goes
// fullscreen and back, Escape ends it with the farewell line.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/show_output.h"
#include "tests/support/sound_server.h"
#include "tests/support/x_display.h"
#include "platform/video/frame_hash.h"
#include "tests/windows/wine_runner.h"
#include "tools/avcheck_capture.h"

namespace program_test {
namespace {

const std::string raw_square = "\xFE";
const std::string window_title = "Quillane's hypedemo";

#define NEED_WINE(prefix, ...)                                  \
    std::string why_not;                                        \
    const std::string prefix = wine_prefix(why_not, ##__VA_ARGS__); \
    if (prefix.empty()) GTEST_SKIP() << why_not;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

// The golden list's frames (every 35th of the whole show).
std::vector<std::string> golden_frames() {
    std::vector<std::string> frames;
    for (const auto& line : lines_of(read_whole_file(ZANDRIK_SOURCE_DIR "/tests/golden/show_frames.txt")))
        if (!line.empty() && line[0] != '#') frames.push_back(line);
    return frames;
}

// The native capture's hash list ("frame ticks position hash" lines) and,
// with `wav`, its sound, for the stretch `args` chooses.
std::string native_hashes(const TempDir& dir, const std::vector<std::string>& args, bool wav) {
    Command capture;
    capture.program = ZANDRIK_BIN_DIR "/zandrik-capture";
    capture.args = {"--quiet", "--hashes", dir.file("native.txt")};
    if (wav) capture.args.insert(capture.args.end(), {"--audio", dir.file("native.wav")});
    capture.args.insert(capture.args.end(), args.begin(), args.end());
    capture.time_limit_ms = 180000;
    const Result result = run(capture, "");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return read_whole_file(dir.file("native.txt"));
}

TEST(WindowsCapture, WholeShowEqualsTheNativeCaptureAndTheGoldenList) {
    NEED_WINE(prefix);
    TempDir native_dir, dir;
    ASSERT_TRUE(install_windows(dir, "zandrik-capture.exe", data_files)) << "no Windows build: run make windows";
    const std::string native = native_hashes(native_dir, {}, true);

    const Result result = run(
        [&] {
            Command c = wine_command(prefix, dir, "zandrik-capture.exe",
                                     {"--quiet", "--hashes", windows_path(dir.file("show.txt")), "--audio",
                                      windows_path(dir.file("show.wav"))},
                                     {});
            c.time_limit_ms = 180000;
            return c;
        }(),
        "");
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const std::vector<std::string> windows = lines_of(read_whole_file(dir.file("show.txt")));
    const std::vector<std::string> linux = lines_of(native);
    EXPECT_EQ(windows.size(), 20833u);
    ASSERT_EQ(windows.size(), linux.size());
    const auto differs = std::mismatch(windows.begin(), windows.end(), linux.begin());
    EXPECT_TRUE(differs.first == windows.end())
        << "first frame that differs: Windows \"" << *differs.first << "\", Linux \"" << *differs.second << "\"";

    const std::vector<std::string> golden = golden_frames();
    std::size_t checked = 0;
    for (const auto& line : golden) {
        const std::size_t frame = std::stoul(line);
        ASSERT_LT(frame, windows.size());
        EXPECT_EQ(windows[frame], line);
        ++checked;
    }
    EXPECT_EQ(checked, golden.size());

    const std::string windows_wav = read_whole_file(dir.file("show.wav"));
    const std::string linux_wav = read_whole_file(native_dir.file("native.wav"));
    ASSERT_GT(linux_wav.size(), 44u);
    EXPECT_EQ(windows_wav.size(), linux_wav.size());
    const auto sound_differs = std::mismatch(windows_wav.begin(), windows_wav.end(), linux_wav.begin(), linux_wav.end());
    EXPECT_TRUE(sound_differs.first == windows_wav.end())
        << "the WAV files differ from byte " << (sound_differs.first - windows_wav.begin());
}

// What every program answers to --help and --version, and its exit code,
// is the native program's.
TEST(WindowsPrograms, HelpAndVersionAnswerAsOnLinux) {
    NEED_WINE(prefix);
    for (const char* program : {"zandrik", "zandrik-capture", "zandrik-inspect", "zandrik-forge"}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            TempDir dir;
            ASSERT_TRUE(install_windows(dir, std::string(program) + ".exe", {})) << "no Windows build";
            Command native;
            native.program = std::string(ZANDRIK_BIN_DIR) + "/" + program;
            native.args = {option};
            const Result linux = run(native, "");
            const Result windows = run(wine_command(prefix, dir, std::string(program) + ".exe", {option}, {}), "");
            ASSERT_FALSE(windows.timed_out);
            EXPECT_EQ(windows.exit_code, linux.exit_code);
            EXPECT_EQ(windows.out, linux.out);
        }
    }
}

// A bad or missing data file: the same console bytes (banners, then the
// error line) and exit code 1, through a pipe as on Linux.
TEST(WindowsDemo, BadDataFileEndsWithTheErrorLineAsOnLinux) {
    NEED_WINE(prefix);
    const struct {
        const char* what;
        const char* file;
        const char* contents;  // null: the file is missing; else it is replaced by this
        std::size_t keep;      // with contents "": the file cut to this many bytes
        const char* error;     // the line it must end with
    } cases[] = {
        {"archive cut short", "zandrik.dat", "", 5000, "Error(PCX): Error loading file (zandrik.dat)\r\n"},
        {"module not a module", "ZANDRIK.XM", "not a module\n", 0, "Error(MIDAS): Could not load file (ZANDRIK.XM)\r\n"},
        {"module missing", "ZANDRIK.XM", nullptr, 0, "Error(MIDAS): Could not load file (ZANDRIK.XM)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir native_dir, dir;
        install(native_dir, "zandrik", data_files);
        ASSERT_TRUE(install_windows(dir, "zandrik.exe", data_files)) << "no Windows build";
        for (const TempDir* d : {&native_dir, &dir}) {
            const std::string path = d->file(c.file);
            if (c.contents == nullptr) {
                std::filesystem::remove(path);
            } else if (c.contents[0] == '\0') {
                std::filesystem::resize_file(path, c.keep);
            } else {
                write_file(path, std::vector<uint8_t>(c.contents, c.contents + std::char_traits<char>::length(c.contents)));
            }
        }
        Command native;
        native.program = native_dir.file("zandrik");
        native.environment = headless_environment();
        const Result linux = run(native, "x");
        const Result windows = run(wine_command(prefix, dir, "zandrik.exe", {}, {}), "x");
        ASSERT_FALSE(windows.timed_out);
        EXPECT_TRUE(windows.exited);
        EXPECT_EQ(windows.exit_code, 1);
        EXPECT_EQ(linux.exit_code, 1);
        EXPECT_EQ(windows.out, linux.out) << windows.err;
        const std::string error = c.error;
        ASSERT_GE(windows.out.size(), error.size());
        EXPECT_EQ(windows.out.substr(windows.out.size() - error.size()), error);
    }
}

// The text a terminal shows for `bytes`, line by line: Wine's console on a
// terminal repaints what the program wrote with cursor moves (a blank as
// "erase to the end, one column on"), and the demo itself clears the screen;
// carriage returns and the cursor's hiding are left out.
std::string shown_text(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') continue;
        if (bytes[i] != '\033' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            text += bytes[i];
            continue;
        }
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end < bytes.size() && bytes[end] == 'C') text.append(std::max(1, std::atoi(bytes.c_str() + i + 2)), ' ');
        i = end;
    }
    return text;
}

// On a console (Wine's, on a terminal) the banners show the PC's square as
// the terminal's own character, and Escape at the prompt ends the demo as on
// Linux: the same text on screen, the same exit code.
TEST(WindowsConsole, BannersShowTheSquareAndEscapeAtThePromptQuitsAsOnLinux) {
    NEED_WINE(prefix);
    TempDir native_dir, dir;
    install(native_dir, "zandrik", data_files);
    ASSERT_TRUE(install_windows(dir, "zandrik.exe", data_files)) << "no Windows build";
    const std::string utf8_square = "\xE2\x96\xA0";
    const std::string quit = "Error(USER): User tried to escape and suceeded";
    Environment utf8;
    utf8.set = {{"LANG", "C.UTF-8"}};

    std::string shown[2];
    int exit_codes[2] = {-1, -1};
    for (int windows = 0; windows < 2; ++windows) {
        SCOPED_TRACE(windows ? "under Wine" : "native");
        Command command;
        if (windows) {
            command = wine_command(prefix, dir, "zandrik.exe", {}, utf8);
        } else {
            command.program = native_dir.file("zandrik");
            command.environment = headless_environment();
            command.environment.set.push_back(utf8.set[0]);
        }
        PtySession session(command, shell_modes());
        ASSERT_TRUE(session.started());
        const std::string prompt_line = "Press the anykey to start the demo (ESC will quit)...";
        for (int waited = 0; waited < 60000 && shown_text(session.output()).find(prompt_line) == std::string::npos;
             waited += 100)
            session.wait_for_output("\x01", 100);
        ASSERT_NE(shown_text(session.output()).find(prompt_line), std::string::npos) << session.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the key wait is reading
        // Wine's console on a terminal holds a lone Escape byte as the start
        // of a sequence; twice, it is the Escape key.
        session.type(windows ? "\x1b\x1b" : "\x1b");
        const Result result = session.finish(30000);
        ASSERT_FALSE(result.timed_out) << "Escape at the prompt did not end the demo";
        exit_codes[windows] = result.exit_code;
        shown[windows] = shown_text(result.out);
    }
    EXPECT_EQ(exit_codes[1], 1);
    EXPECT_EQ(exit_codes[0], 1);
    EXPECT_NE(shown[1].find(" " + utf8_square + " Initializing MIDAS digital sound system 1.1.1\n"), std::string::npos)
        << shown[1];
    EXPECT_NE(shown[1].find(quit), std::string::npos) << shown[1];
    EXPECT_EQ(shown[1], shown[0]);
}

// The window's size once `done` holds for it, polled for up to 5 s.
template <typename Done>
std::string size_when(const XDisplay& x, const std::string& window, Done done) {
    std::string size = x.window_size(window);
    for (int attempt = 0; attempt < 100 && !done(size); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size = x.window_size(window);
    }
    return size;
}

// The 320x200 frame a 1600x1200 screenshot shows (every 5x6 block one
// colour), as its hash the capture writes; false when it is no such picture.
bool screenshot_frame(const std::string& path, uint64_t& hash) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool read = image.width == 1600 && image.height == 1200 &&
                      png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    if (!read) return false;
    std::vector<uint16_t> frame(320 * 200);
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx) {
            const uint8_t* corner = rgb.data() + ((sy * 6) * 1600 + sx * 5) * 3;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 5; ++x)
                    if (std::memcmp(corner + (y * 1600 + x) * 3, corner, 3) != 0) return false;
            frame[sy * 320 + sx] = static_cast<uint16_t>((corner[0] >> 3) << 11 | (corner[1] >> 2) << 5 | corner[2] >> 3);
        }
    hash = frame_hash(frame.data());
    return true;
}

// A thread that runs `body` until its stop flag is set; set and joined when
// the test leaves its scope, however it leaves.
class Background {
public:
    template <class Body>
    explicit Background(Body body) : thread_([this, body] { body(stop_); }) {}
    ~Background() { finish(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The peak of a mono recording, and how many of its samples are loud.
struct Loudness {
    int peak = 0;
    std::size_t loud = 0;
};

Loudness loudness_of(const std::vector<int16_t>& samples) {
    Loudness l;
    for (int16_t s : samples) {
        const int level = std::abs(static_cast<int>(s));
        l.peak = std::max(l.peak, level);
        if (level > 500) ++l.loud;
    }
    return l;
}

TEST(WindowsLive, ShowUnderWineDrawsTheOfflineFramesPlaysAndHearsItsKeys) {
    NEED_WINE(prefix, "wine-prefix-window");
    ASSERT_TRUE(program_available("Xvfb") && program_available("xdotool"))
        << "needs Xvfb and xdotool (scripts/install-deps installs them)";
    const std::string missing = SoundServer::missing_programs(ServerKind::pulseaudio);
    ASSERT_TRUE(missing.empty()) << "not installed: " << missing;
    TempDir reference_dir, dir;
    ASSERT_TRUE(install_windows(dir, "zandrik.exe", data_files)) << "no Windows build";
    std::unordered_set<uint64_t> offline;
    for (const auto& line : lines_of(native_hashes(reference_dir, {"--to", "1:00"}, false))) {
        std::stringstream fields(line);
        uint64_t frame = 0, ticks = 0, position = 0, hash = 0;
        fields >> frame >> ticks >> position >> std::hex >> hash;
        offline.insert(hash);
    }
    ASSERT_GT(offline.size(), 100u);

    XDisplay x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    SoundServer server;
    ASSERT_TRUE(server.running()) << "PulseAudio did not start";
    fresh_wine_session(prefix);
    Environment environment;
    environment.set = {{"DISPLAY", x.name()}, {"PULSE_SERVER", server.address()}};
    Command demo = wine_command(prefix, dir, "zandrik.exe", {}, environment);
    demo.time_limit_ms = 120000;

    avcheck::Recording recording;
    Background recorder([&](const std::atomic<bool>& stop) {
        recording = avcheck::record_monitor(server.address(), "nowhere.monitor", stop);
    });
    Running running(demo, " ");  // a key at the prompt, then no more input
    ASSERT_TRUE(running.started());

    // A few seconds of the show's window, grabbed as a viewer sees it, once
    // the window has its place and size (Wine places it after showing it).
    ASSERT_FALSE(x.window(window_title).empty()) << "the show's window did not appear";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::atomic<uint64_t> pictures{0};
    avcheck::GrabResult grabs;
    {
        Background grabber([&](const std::atomic<bool>& stop) {
            grabs = avcheck::grab_window(x.name(), window_title, 50, stop, video::Scaling::sharp_4_3, pictures);
        });
        for (int waited = 0; waited < 60000 && pictures < 120; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // F12: the frame on screen at 1600x1200, beside the program (its folder takes files).
    EXPECT_TRUE(x.press(x.window(window_title), "F12"));
    const std::string screenshot = dir.file("zandrik-0001.png");
    for (int waited = 0; waited < 20000 && read_whole_file(screenshot).size() < 24; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // written whole
    uint64_t saved_frame = 0;
    EXPECT_TRUE(screenshot_frame(screenshot, saved_frame)) << "F12 saved no 1600x1200 picture of 5x6 blocks";
    EXPECT_EQ(offline.count(saved_frame), 1u) << "the saved picture is no frame of the offline show";

    // F11: fullscreen, the whole screen, and back.
    const std::string window = x.window(window_title);
    const std::string windowed = x.window_size(window);
    EXPECT_TRUE(x.press(window, "F11"));
    EXPECT_EQ(size_when(x, window, [](const std::string& size) { return size == "1024x768"; }), "1024x768");
    EXPECT_TRUE(x.press(window, "F11"));
    EXPECT_EQ(size_when(x, window, [&](const std::string& size) { return size == windowed; }), windowed);

    EXPECT_TRUE(x.press_key_in_window(window_title, "Escape", 30000)) << "no window to type into";
    const Result result = running.finish();
    recorder.finish();

    ASSERT_FALSE(result.timed_out) << "Escape did not end the show";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(compare_start_up(result.out, sound_banners(raw_square), raw_square, farewell), "") << result.err;

    ASSERT_TRUE(grabs.error.empty()) << grabs.error;
    std::size_t matched = 0;
    for (const auto& change : grabs.changes) matched += offline.count(change.hash);
    // A grab of a window half redrawn (more of them on a busy machine) is no
    // frame at all; a wrong picture (colours, scaling, timing) matches none.
    EXPECT_GE(grabs.changes.size(), 60u) << "the window showed too few pictures";
    EXPECT_GE(matched, 30u) << matched << " of " << grabs.changes.size() << " pictures are frames of the offline show";
    EXPECT_GE(matched * 3, grabs.changes.size())
        << matched << " of " << grabs.changes.size() << " pictures are frames of the offline show";

    ASSERT_TRUE(recording.error.empty()) << recording.error;
    const Loudness heard = loudness_of(recording.samples);
    // The opening's first seconds are quiet: a silent or broken output shows
    // as no sample above the noise, not as a lower peak.
    EXPECT_GT(heard.peak, 1000) << "no music reached the null sink";
    EXPECT_GT(heard.loud, static_cast<std::size_t>(avcheck::sample_rate / 4)) << "under a quarter second of music heard";
}

}  // namespace
}  // namespace program_test
