// Installing as a user or a distribution would: `cmake --install` into a
// temporary prefix, and the Debian package unpacked into a throw-away root.
// Each installed demo finds its data in share/zandrik/ and goes as far as a
// machine without a display lets it, with the hint on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/show_output.h"
#include "tests/support/x_display.h"

namespace program_test {
namespace {

namespace fs = std::filesystem;

// What standard output must end with; text printed earlier is not compared.
const std::string no_display_end = std::string(prompt) + "Error(PTC): Could not initialize 320x200x16-bit (get univbe!)\r\n";

Result run_tool(const std::string& program, std::vector<std::string> args) {
    Command command;
    command.program = program;
    command.args = std::move(args);
    // Two minutes, since packing or installing can take far longer than a short program run.
    command.time_limit_ms = 120000;
    return run(command, "");
}

// The installed demo on a machine without display: it loads everything
// (so its data was found) and stops at the display step.
void expect_demo_runs_from(const std::string& root) {
    // The root is an install prefix with bin/ and share/ directly below it. The ASSERTs here leave
    // only this helper, not the calling test.
    Command demo;
    demo.program = root + "/bin/zandrik";
    demo.environment = headless_environment();
    const Result result = run(demo, "x");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    // Must come before the substr below: with shorter output the unsigned subtraction would wrap
    // and substr would throw.
    ASSERT_GE(result.out.size(), no_display_end.size()) << result.out << result.err;
    EXPECT_EQ(result.out.substr(result.out.size() - no_display_end.size()), no_display_end) << result.err;
    EXPECT_NE(result.err.find("zandrik: no display (set DISPLAY or run under xvfb-run)"), std::string::npos)
        << result.err;
    // Reaching the display step is not enough: the demo must not have complained about its data
    // files on the way.
    EXPECT_EQ(result.err.find("data files"), std::string::npos) << result.err;

    // Files the demo run itself does not prove present, such as the desktop entry, icon, manual
    // pages and the other tools, are looked up directly.
    for (const char* file : {"share/zandrik/zandrik.dat", "share/zandrik/ZANDRIK.XM", "share/zandrik/ZANDRIK.3DS",
                             "share/applications/zandrik.desktop", "share/icons/hicolor/128x128/apps/zandrik.png",
                             "share/man/man1/zandrik.1", "share/man/man1/zandrik-capture.1",
                             "share/man/man1/zandrik-inspect.1", "share/man/man1/zandrik-forge.1",
                             "bin/zandrik-capture", "bin/zandrik-inspect", "bin/zandrik-forge"})
        EXPECT_TRUE(fs::exists(root + "/" + file)) << file;
}

TEST(Install, IntoAPrefixTheDemoFindsItsData) {
    TempDir prefix;
    const Result install =
        run_tool(ZANDRIK_CMAKE_COMMAND, {"--install", ZANDRIK_BUILD_DIR, "--prefix", prefix.path()});
    // Stops here when the install failed, as running a half-filled prefix would only add
    // misleading failures.
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    expect_demo_runs_from(prefix.path());
}

// F12 in an installed demo saves into the user's pictures folder, as named
// in ~/.config/user-dirs.dirs, and says so; the folder of the program is not
// the user's.
TEST(Install, InstalledDemoSavesScreenshotsInThePicturesFolder) {
    if (!program_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    XDisplay x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    TempDir prefix, home;
    const Result install =
        run_tool(ZANDRIK_CMAKE_COMMAND, {"--install", ZANDRIK_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exit_code, 0) << install.err;
    // The folder is deliberately not called Pictures, so the test passes only if the name is taken
    // from user-dirs.dirs.
    fs::create_directories(home.file(".config"));
    fs::create_directories(home.file("Bilder"));
    // $HOME is written literally, as in a real user-dirs.dirs; the demo has to expand it to the
    // temporary home.
    const std::string user_dirs = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    write_file(home.file(".config/user-dirs.dirs"), std::vector<uint8_t>(user_dirs.begin(), user_dirs.end()));

    Command demo;
    demo.program = prefix.file("bin/zandrik");
    // HOME points at the temporary folder, so the real user's files are neither read nor written.
    // The dummy audio driver lets the demo run without a sound card.
    demo.environment.set = {{"DISPLAY", x.name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                            {"HOME", home.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Values inherited from the tester's session could lead the demo to another display,
    // configuration or pictures folder.
    demo.environment.unset = {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"};
    // Runs alongside the test, which meanwhile drives the window with key presses.
    Running running(demo, "x");
    const std::string window = x.window("Quillane's hypedemo");
    ASSERT_NE(window, "") << "the window did not show";
    const std::string saved = home.file("Bilder/zandrik-0001.png");
    EXPECT_TRUE(x.press(window, "F12"));
    // Looks for the file up to 100 times and stops as soon as it exists. Escape is pressed only
    // afterwards, so the demo is not told to quit while the screenshot is still pending.
    for (int attempt = 0; attempt < 100 && !fs::exists(saved); ++attempt) running.drain(50);
    EXPECT_TRUE(x.press(window, "Escape"));
    const Result result = running.finish();
    ASSERT_FALSE(result.timed_out);
    // Leaving with Escape gives 1, the same code as a missing display, so the saved file and the
    // message below are what show success.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(fs::exists(saved)) << result.err;
    EXPECT_NE(result.err.find("zandrik: screenshot saved as " + saved), std::string::npos) << result.err;
    // The working file name must not turn up beside the program.
    EXPECT_FALSE(fs::exists(prefix.file("bin/zandrik-0001.png")));
}

TEST(Install, DebianPackageInAThrowAwayRoot) {
    if (!program_available("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir work;
    // The package is written to the temporary folder, while its configuration comes from the build
    // folder.
    const Result pack = run_tool(ZANDRIK_CPACK_COMMAND, {"-G", "DEB", "-B", work.path(), "--config",
                                                        std::string(ZANDRIK_BUILD_DIR) + "/CPackConfig.cmake"});
    ASSERT_EQ(pack.exit_code, 0) << pack.out << pack.err;
    // The package is found by its extension, so the test does not depend on the version or
    // architecture in its name.
    std::string package;
    for (const auto& entry : fs::directory_iterator(work.path()))
        if (entry.path().extension() == ".deb") package = entry.path().string();
    ASSERT_FALSE(package.empty()) << pack.out;

    const Result depends = run_tool("/usr/bin/dpkg-deb", {"--field", package, "Depends"});
    // Dependencies are searched for as substrings because the field can list further packages and
    // version bounds. Recommends is compared whole, so any addition there fails.
    EXPECT_NE(depends.out.find("libsdl2-2.0-0"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("libopenmpt0"), std::string::npos) << depends.out;
    const Result recommends = run_tool("/usr/bin/dpkg-deb", {"--field", package, "Recommends"});
    EXPECT_EQ(recommends.out, "ffmpeg\n") << "the video output of zandrik-capture needs ffmpeg";

    const std::string root = work.file("root");
    // Plain extraction needs no root rights, runs no maintainer scripts and leaves the system's
    // package database alone.
    const Result unpack = run_tool("/usr/bin/dpkg-deb", {"-x", package, root});
    ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
    // The package puts its files under /usr, so that folder in the unpacked tree plays the part of
    // the prefix.
    expect_demo_runs_from(root + "/usr");
}

}  // namespace
}  // namespace program_test
