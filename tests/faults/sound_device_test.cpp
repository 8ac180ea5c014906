// The show without a working sound device: none at all, or one that fails
// in the middle of the show. Either way the whole show runs, silent, in the
// time the music would have taken (the timer follows the system clock where
// the device stopped), and ends with exit code 0 and nothing printed after
// the prompt.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>

#include "tests/faults/fault_runs.h"
#include "tests/support/show_output.h"
#include "tests/support/short_module.h"

namespace fault_test {
namespace {

using Clock = std::chrono::steady_clock;

struct DeviceCase {
    const char* what;
    // Sets up the device before the demo starts: adds to its environment
    // and returns what to do once the show runs (empty: nothing).
    std::function<std::function<void()>(Environment&, const std::string& directory)> device;
};

TEST(SoundDeviceFaults, ShowRunsSilentAndInTime) {
    std::unique_ptr<AudioTap> tap;
    std::unique_ptr<SoundServer> server;
    const DeviceCase cases[] = {
        {"no sound driver that opens",
         [](Environment& environment, const std::string&) -> std::function<void()> {
             set_variable(environment, "SDL_AUDIODRIVER", "no-such-driver");
             return {};
         }},
        {"output whose reader goes away",
         [&](Environment& environment, const std::string& directory) -> std::function<void()> {
             tap = std::make_unique<AudioTap>(directory);
             for (const auto& [name, value] : tap->environment()) set_variable(environment, name, value);
             return [&] {
                 ASSERT_TRUE(tap->wait_for_music(0.5)) << "no music reached the output";
                 tap->go_away();
             };
         }},
        {"sound server killed",
         [&](Environment& environment, const std::string&) -> std::function<void()> {
             server = std::make_unique<SoundServer>();
             EXPECT_TRUE(server->running()) << "needs pulseaudio (scripts/install-deps installs it)";
             for (const auto& [name, value] : server->environment()) set_variable(environment, name, value);
             return [&] {
                 ASSERT_TRUE(server->wait_for_playback()) << "the demo does not play into the server";
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 server->kill_now();
             };
         }},
    };
    const double song = short_module_seconds();
    ASSERT_GT(song, 3.0);
    // The demo writes to the output from a thread of its own; a failing write
    // must not end it, whatever SIGPIPE's disposition it inherits.
    signal(SIGPIPE, SIG_DFL);

    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto demo = install_demo({{"ZANDRIK.XM", program_test::short_module()}});
        set_variable(demo->command.environment, "SDL_VIDEODRIVER", "dummy");
        const std::function<void()> during_show = c.device(demo->command.environment, demo->dir.path());
        program_test::PtySession session(demo->command, program_test::shell_modes());
        ASSERT_TRUE(session.wait_for_output(program_test::prompt)) << session.output();
        ASSERT_TRUE(session.wait_for_raw_mode());
        const Clock::time_point key = Clock::now();
        session.type(" ");
        if (during_show) during_show();
        const Result result = session.finish(60000);
        const double seconds = std::chrono::duration<double>(Clock::now() - key).count();
        tap.reset();
        server.reset();

        ASSERT_FALSE(result.timed_out);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0) << result.out;
        EXPECT_EQ(sanitizer_report(result.err), "");
        EXPECT_TRUE(result.out.ends_with(program_test::prompt)) << result.out;
        // Not faster than the music (the timer keeps its pace without the
        // device), and not stalled when the device went away.
        EXPECT_GE(seconds, 0.97 * song);
        EXPECT_LE(seconds, song + 1.5);
    }
}

}  // namespace
}  // namespace fault_test
