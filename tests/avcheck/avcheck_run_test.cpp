// zandrik-avcheck runs the live show on a short module under its own X and
// sound servers and reports every figure; what the figures are is its
// business (a benchmark), here only that it measures and cleans up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"
#include "tests/support/x_display.h"

namespace {

TEST(Avcheck, MeasuresTheLiveShowOfAShortModule) {
    for (const char* needed : {"Xvfb", "pulseaudio"})
        if (!program_test::program_available(needed)) GTEST_SKIP() << needed << " is not installed";
    if (!std::filesystem::exists(std::string(ZANDRIK_BIN_DIR) + "/zandrik-avcheck"))
        GTEST_SKIP() << "zandrik-avcheck was not built (libx11-dev, libxext-dev, libpulse-dev)";
    program_test::TempDir dir;
    program_test::install(dir, "zandrik-avcheck", {"zandrik", "zandrik.dat", "ZANDRIK.3DS"});
    chmod(dir.file("zandrik").c_str(), 0755);
    program_test::write_file(dir.file("ZANDRIK.XM"), program_test::short_module());

    program_test::Command command;
    command.program = dir.file("zandrik-avcheck");
    command.args = {"--screen", "800x600", "--grab-hz", "100"};
    command.time_limit_ms = 120000;
    // In the sanitizer build SDL's X11 video and the GL driver leave
    // allocations behind at exit, which are not the demo's.
    command.environment.set = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    const program_test::Result result = program_test::run(command, "");
    ASSERT_FALSE(result.timed_out) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    for (const char* figure : {"demo exit code 0", "of 4:3", "picture against sound", "position  0:", "drift:",
                               "dropouts:", "ticks per new picture:", "presentation intervals", "show end:",
                               "demo's own threads"})
        EXPECT_NE(result.out.find(figure), std::string::npos) << "no " << figure << " in\n" << result.out;
}

}  // namespace
