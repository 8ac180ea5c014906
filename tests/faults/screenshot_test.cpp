// F12 during the show when the directory beside the executable, where
// screenshots go, cannot take one: read-only, or full. The demo says why on
// standard error and the show goes on to its end. The demo runs in a mount
// namespace of its own (unshare), where its directory is a read-only bind
// mount or a small tmpfs filled up: that holds for root too, whom file modes
// do not stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/short_module.h"
#include "tests/support/show_output.h"
#include "tests/support/x_display.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;

enum class Directory { writable, read_only, full };

// The command that runs the demo installed in `installed` with its
// directory made so; `scratch` is an empty directory for the full tmpfs.
program_test::Command command_for(Directory kind, const DemoInstall& installed, const std::string& scratch) {
    program_test::Command command = installed.command;
    const std::string dir = installed.dir.path();
    if (kind == Directory::writable) return command;
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) bytes += entry.file_size();
    const std::string size = std::to_string(bytes / 1024 + 1024) + "k";  // the files and 1 MB, then filled
    const std::string script =
        kind == Directory::read_only
            ? R"(mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$0/zandrik")"
            : R"(mount -t tmpfs -o size="$2" none "$1" && cp "$0"/* "$1"/ &&
                 { cat /dev/zero > "$1/filler" 2>/dev/null; true; } && exec "$1/zandrik")";
    command.program = "/usr/bin/env";
    command.args = {"unshare", "--map-root-user", "--mount", "sh", "-c", script, dir, scratch, size};
    return command;
}

TEST(ScreenshotFaults, DirectoryThatTakesNoScreenshotLeavesTheShowGoing) {
    ASSERT_TRUE(program_test::program_available("Xvfb") && program_test::program_available("xdotool") &&
                program_test::program_available("unshare"))
        << "needs Xvfb, xdotool and unshare";
    program_test::XDisplay x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    const struct {
        const char* what;
        Directory kind;
        std::string reason;  // empty: the screenshot is saved
    } cases[] = {
        {"writable", Directory::writable, ""},
        {"read-only", Directory::read_only, "Read-only file system"},
        {"full", Directory::full, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto demo = install_demo({{"ZANDRIK.XM", program_test::short_module()}});
        set_variable(demo->command.environment, "DISPLAY", x.name());
        set_variable(demo->command.environment, "SDL_VIDEODRIVER", "x11");
        // In the sanitizer build: SDL's X11 video leaves D-Bus and GL driver
        // allocations behind at exit (libraries unloaded by then), which are
        // not the demo's; its own leaks are checked on the offline show.
        set_variable(demo->command.environment, "ASAN_OPTIONS", "detect_leaks=0");
        program_test::TempDir scratch;
        const program_test::Command command = command_for(c.kind, *demo, scratch.path());

        auto f12 = std::async(std::launch::async,
                              [&] { return x.press_key_in_window("Quillane's hypedemo", "F12", 30000); });
        const Result result = program_test::run(command, "x");
        EXPECT_TRUE(f12.get()) << "no window to press F12 in";

        ASSERT_FALSE(result.timed_out);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(sanitizer_report(result.err), "");
        EXPECT_TRUE(result.out.ends_with(program_test::prompt)) << "the show printed: " << result.out;
        const std::string shot = (c.kind == Directory::full ? scratch.path() : demo->dir.path()) + "/zandrik-0001.png";
        if (c.reason.empty()) {
            EXPECT_TRUE(fs::exists(shot)) << "F12 saved nothing";
            EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("screenshot not saved")));
        } else {
            EXPECT_THAT(result.err, ::testing::HasSubstr("zandrik: screenshot not saved: " + shot + ": " + c.reason));
        }
    }
}

}  // namespace
}  // namespace fault_test
