// SIGINT, SIGTERM and SIGHUP while the demo loads its data and during the
// show: it ends with exit code 1, prints no error line, and leaves the
// terminal it was started from in the modes it had. (At the prompt, where
// the terminal is in raw mode, the program tests cover the same signals.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/faults/fault_runs.h"
#include "tests/support/short_module.h"
#include "tests/support/show_output.h"

namespace fault_test {
namespace {

enum class Phase { loading, show };

struct SignalCase {
    const char* what;
    Phase phase;
    int signal_number;
};

TEST(SignalFaults, TerminalPutBackAndExitCodeOne) {
    const SignalCase cases[] = {
        {"SIGINT while loading", Phase::loading, SIGINT},   {"SIGTERM while loading", Phase::loading, SIGTERM},
        {"SIGHUP while loading", Phase::loading, SIGHUP},   {"SIGINT during the show", Phase::show, SIGINT},
        {"SIGTERM during the show", Phase::show, SIGTERM}, {"SIGHUP during the show", Phase::show, SIGHUP},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading: the scene file is a FIFO nobody writes, so the demo waits
        // inside the 3D part's load. Show: its music is read from a FIFO,
        // and the signal comes once the music plays.
        DataFiles files = {{"ZANDRIK.XM", program_test::short_module()}};
        if (c.phase == Phase::loading) files["ZANDRIK.3DS"] = std::nullopt;
        auto demo = install_demo(files);
        set_variable(demo->command.environment, "SDL_VIDEODRIVER", "dummy");
        std::unique_ptr<AudioTap> tap;
        if (c.phase == Phase::loading) {
            ASSERT_EQ(mkfifo(demo->dir.file("ZANDRIK.3DS").c_str(), 0600), 0);
        } else {
            tap = std::make_unique<AudioTap>(demo->dir.path());
            for (const auto& [name, value] : tap->environment()) set_variable(demo->command.environment, name, value);
        }

        const termios before = program_test::shell_modes();
        program_test::PtySession session(demo->command, before);
        if (c.phase == Phase::loading) {
            ASSERT_TRUE(session.wait_for_output("Initializing MORVIK 3d-engine")) << session.output();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            ASSERT_TRUE(session.wait_for_output(program_test::prompt)) << session.output();
            ASSERT_TRUE(session.wait_for_raw_mode());
            session.type(" ");
            ASSERT_TRUE(tap->wait_for_music(0.3)) << "the show did not start";
        }
        session.send_signal(c.signal_number);
        const Result result = session.finish();

        ASSERT_FALSE(result.timed_out);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(sanitizer_report(result.err), "");
        EXPECT_TRUE(error_lines(result.out).empty()) << result.out;
        if (c.phase == Phase::loading) {
            EXPECT_EQ(result.out.find(program_test::prompt), std::string::npos) << "the load went on";
        }
        EXPECT_TRUE(program_test::same_modes(session.modes(), before)) << "terminal modes changed";
    }
}

}  // namespace
}  // namespace fault_test
