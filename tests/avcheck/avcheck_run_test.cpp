// zandrik-avcheck runs the live show on a short module under its own X and
// sound servers (PulseAudio, and PipeWire) and reports every figure; what
// the figures are is its business (a benchmark), here only that it measures
// and cleans up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"
#include "tests/support/sound_server.h"
#include "tests/support/x_display.h"

namespace {

TEST(Avcheck, MeasuresTheLiveShowOfAShortModule) {
    if (!program_test::program_available("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!std::filesystem::exists(std::string(ZANDRIK_BIN_DIR) + "/zandrik-avcheck"))
        GTEST_SKIP() << "zandrik-avcheck was not built (libx11-dev, libxext-dev, libpulse-dev)";
    std::string not_installed;
    for (const program_test::ServerKind kind : {program_test::ServerKind::pulseaudio, program_test::ServerKind::pipewire}) {
        const std::string server = avcheck::server_name(kind);
        SCOPED_TRACE(server);
        const std::string missing = program_test::SoundServer::missing_programs(kind);
        if (!missing.empty()) {
            not_installed += (not_installed.empty() ? "" : ", ") + missing;
            continue;
        }
        program_test::TempDir dir;
        program_test::install(dir, "zandrik-avcheck", {"zandrik", "zandrik.dat", "ZANDRIK.3DS"});
        chmod(dir.file("zandrik").c_str(), 0755);
        program_test::write_file(dir.file("ZANDRIK.XM"), program_test::short_module());

        program_test::Command command;
        command.program = dir.file("zandrik-avcheck");
        command.args = {"--screen", "800x600", "--grab-hz", "100", "--server", server};
        command.time_limit_ms = 120000;
        // In the sanitizer build SDL's X11 video and the GL driver leave
        // allocations behind at exit, which are not the demo's.
        command.environment.set = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        const program_test::Result result = program_test::run(command, "");
        ASSERT_FALSE(result.timed_out) << result.err;
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        for (const std::string& figure : {"server " + server, std::string("demo exit code 0"), std::string("of 4:3"),
                                         std::string("picture against sound"), std::string("  position "),
                                         std::string("dropouts:"), std::string("ticks per new picture:"),
                                         std::string("presentation intervals"), std::string("show end:"),
                                         std::string("demo's own threads")})
            EXPECT_NE(result.out.find(figure), std::string::npos) << "no " << figure << " in\n" << result.out;
        // The drift: read with its uncertainty, or too short to tell.
        const std::size_t drift = result.out.find("drift: ");
        ASSERT_NE(drift, std::string::npos) << result.out;
        const std::string line = result.out.substr(drift, result.out.find('\n', drift) - drift);
        EXPECT_TRUE(line.find("too short to tell") != std::string::npos ||
                    line.find(" ms per minute, +-") != std::string::npos)
            << line;
    }
    if (!not_installed.empty())
        GTEST_SKIP() << "not installed: " << not_installed << " (scripts/install-deps installs them)";
}

}  // namespace
