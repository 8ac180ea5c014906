// The real demo program, started as a user starts it, in a temporary
// directory with its data files: exact console bytes and exit codes of every
// way it ends, and the terminal as the user had it afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"
#include "tests/support/show_output.h"
#include "tests/support/x_display.h"

namespace program_test {
namespace {

const std::string raw_square = "\xFE";
const std::string utf8_square = "\xE2\x96\xA0";
const std::string window_title = "Quillane's hypedemo";

std::vector<std::string> data_files_except(const std::string& missing) {
    std::vector<std::string> files;
    for (const auto& f : data_files)
        if (f != missing) files.push_back(f);
    return files;
}

Command demo_command(const TempDir& dir, Environment environment) {
    Command command;
    command.program = dir.file("zandrik");
    command.environment = std::move(environment);
    return command;
}

// Through a pipe the console gets no clearing and the raw byte 0xFE.
TEST(DemoProgram, StartUpEndsWithItsErrorLine) {
    const std::string ptc_error = "Error(PTC): Could not initialize 320x200x16-bit (get univbe!)\r\n";
    Environment x11_without_server = headless_environment();
    x11_without_server.set.push_back({"SDL_VIDEODRIVER", "x11"});
    const struct {
        const char* what;
        Environment environment;
        std::string input;
        std::string after_prompt;
    } cases[] = {
        {"no display at all", headless_environment(), "x", ptc_error},
        {"X11 asked for, no server", x11_without_server, "x", ptc_error},
        {"Escape at the prompt", headless_environment(), "\x1b",
         "Error(USER): User tried to escape and suceeded\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        install(dir, "zandrik", data_files);
        const Result result = run(demo_command(dir, c.environment), c.input);
        ASSERT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(compare_start_up(result.out, sound_banners(raw_square), raw_square, c.after_prompt), "")
            << result.err;
    }
}

TEST(DemoProgram, MissingModuleEndsBeforeTheDisplayBanner) {
    TempDir dir;
    install(dir, "zandrik", data_files_except("ZANDRIK.XM"));
    const Result result = run(demo_command(dir, headless_environment()), "x");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, sound_banners(raw_square) + "Error(MIDAS): Could not load file (ZANDRIK.XM)\r\n");
}

// The demo with the short module in `dir`, headless on SDL's dummy video,
// with `more` in its environment.
Command short_show(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& more = {}) {
    install(dir, "zandrik", data_files_except("ZANDRIK.XM"));
    write_file(dir.file("ZANDRIK.XM"), short_module());
    Environment environment = headless_environment();
    environment.set.push_back({"SDL_VIDEODRIVER", "dummy"});
    environment.set.insert(environment.set.end(), more.begin(), more.end());
    Command command = demo_command(dir, environment);
    command.time_limit_ms = 120000;
    return command;
}

// A whole show on a 37-order module: end of input at the prompt starts it,
// it runs every part to its end position and comes back with exit code 0
// and not a byte after the prompt.
TEST(DemoProgram, CompleteShowExitsZeroAndPrintsNothingAfterThePrompt) {
    TempDir dir;
    const Result result = run(short_show(dir), "");
    ASSERT_FALSE(result.timed_out) << "the show did not end";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(compare_start_up(result.out, sound_banners(raw_square), raw_square, ""), "") << result.err;
}

// The X server's scaling forced where there is no X server (SDL's dummy
// video): one line says so, SDL's renderer draws, and the show plays to its end.
TEST(DemoProgram, ForcedXRenderWithoutXFallsBackToSdlsRenderer) {
    TempDir dir;
    const Result result = run(short_show(dir, {{"ZANDRIK_RENDERER", "x11"}}), "");
    ASSERT_FALSE(result.timed_out) << "the show did not end";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("zandrik: no XRender presentation (the window is not on X11); SDL's renderer draws\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(compare_start_up(result.out, sound_banners(raw_square), raw_square, ""), "") << result.err;
}

// Through a pseudo-terminal, as typed by a person: the screen is cleared at
// start and before an error line, the square is U+25A0 on this UTF-8
// terminal, and whatever ends the demo, the terminal's modes are as before.
enum class Action { type_key, send_signal };

struct TerminalCase {
    const char* what;
    std::vector<std::string> args;
    const char* wait_for;  // output that comes before the action
    Action action;
    std::string key;
    int signal_number;
    std::string after;     // the output after `wait_for`
};

Environment utf8_terminal_environment() {
    Environment environment = headless_environment();
    environment.unset.insert(environment.unset.end(), {"LC_ALL", "LC_CTYPE"});
    environment.set.push_back({"LANG", "C.UTF-8"});
    return environment;
}

// The demo in a UTF-8 terminal with its window on the private X server.
// SDL's X11 video leaves its own allocations behind at exit under the
// sanitizers; the demo's leaks are checked on the offline show.
Environment window_environment(const XDisplay& x) {
    Environment environment = utf8_terminal_environment();
    environment.set.push_back({"DISPLAY", x.name()});
    environment.set.push_back({"SDL_VIDEODRIVER", "x11"});
    environment.set.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    return environment;
}

TEST(DemoProgram, TerminalIsPutBackHoweverTheDemoEnds) {
    const std::string cleared = clear_screen;
    const TerminalCase cases[] = {
        {"Escape at the prompt", {}, prompt, Action::type_key, "\x1b", 0,
         cleared + "Error(USER): User tried to escape and suceeded\r\n"},
        {"a key, then no display", {}, prompt, Action::type_key, "x", 0,
         cleared + "Error(PTC): Could not initialize 320x200x16-bit (get univbe!)\r\n"},
        {"a cursor key starts like any key", {}, prompt, Action::type_key, "\x1b[A", 0,
         cleared + "Error(PTC): Could not initialize 320x200x16-bit (get univbe!)\r\n"},
        {"Ctrl+C at the prompt", {}, prompt, Action::type_key, "\x03", 0, ""},
        {"SIGTERM at the prompt", {}, prompt, Action::send_signal, "", SIGTERM, ""},
        {"SIGHUP at the prompt", {}, prompt, Action::send_signal, "", SIGHUP, ""},
        {"set-up menu cancelled", {"setup"}, "sound system 1.1.1\n", Action::type_key, "\x1b", 0, ""},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        install(dir, "zandrik", data_files);
        Command command = demo_command(dir, utf8_terminal_environment());
        command.args = c.args;
        const termios before = shell_modes();
        PtySession session(command, before);
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.wait_for_output(c.wait_for)) << session.output();
        ASSERT_TRUE(session.wait_for_raw_mode()) << "no key wait in raw mode";
        if (c.action == Action::type_key)
            session.type(c.key);
        else
            session.send_signal(c.signal_number);
        const Result result = session.finish();
        ASSERT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 1);
        if (c.args.empty()) {
            EXPECT_EQ(compare_start_up(result.out, cleared + sound_banners(utf8_square), utf8_square, c.after),
                      "");
        } else {
            const std::string menu_end = cleared + "Error(MIDAS): Couldn't initialize\r\n";
            ASSERT_GE(result.out.size(), menu_end.size());
            EXPECT_EQ(result.out.substr(result.out.size() - menu_end.size()), menu_end);
            EXPECT_EQ(result.out.find(display_banner(utf8_square)), std::string::npos);
        }
        EXPECT_TRUE(same_modes(session.modes(), before)) << "terminal modes changed";
    }
}

// Escape in the demo's window during the show: the farewell line, exit code 1,
// and the terminal the show was started from is as before.
TEST(DemoProgram, EscapeDuringTheShowSaysFarewell) {
    ASSERT_TRUE(program_available("Xvfb") && program_available("xdotool"))
        << "needs Xvfb and xdotool (scripts/install-deps installs them)";
    XDisplay x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    TempDir dir;
    install(dir, "zandrik", data_files);
    const termios before = shell_modes();
    PtySession session(demo_command(dir, window_environment(x)), before);
    ASSERT_TRUE(session.wait_for_output(prompt));
    ASSERT_TRUE(session.wait_for_raw_mode());
    session.type(" ");
    EXPECT_TRUE(x.press_key_in_window(window_title, "Escape", 60000)) << "no window to type into";
    const Result result = session.finish(60000);
    ASSERT_FALSE(result.timed_out) << "Escape did not end the show";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(compare_start_up(result.out, std::string(clear_screen) + sound_banners(utf8_square), utf8_square,
                               farewell),
              "")
        << result.err;
    EXPECT_TRUE(same_modes(session.modes(), before));
}

// Keys typed in the terminal while the show runs: not echoed, not left for
// the shell afterwards, and the terminal's modes as before, whether the show
// ends by itself or by Ctrl+C typed there.
TEST(DemoProgram, KeysTypedDuringTheShowAreNeitherEchoedNorLeftForTheShell) {
    ASSERT_TRUE(program_available("Xvfb")) << "needs Xvfb (scripts/install-deps installs it)";
    XDisplay x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    const struct {
        const char* what;
        std::string typed;
        int exit_code;
    } cases[] = {
        {"the show ends by itself", "abc\x1b[Axyz\n", 0},
        {"Ctrl+C in the terminal", "abc\n\x03", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        install(dir, "zandrik", {"zandrik.dat", "ZANDRIK.3DS"});
        write_file(dir.file("ZANDRIK.XM"), short_module());
        const termios before = shell_modes();
        PtySession session(demo_command(dir, window_environment(x)), before);
        ASSERT_TRUE(session.wait_for_output(prompt));
        ASSERT_TRUE(session.wait_for_raw_mode());
        session.type(" ");
        ASSERT_TRUE(session.wait_for_echo_off()) << "the show left echo on";
        session.type(c.typed);
        const Result result = session.finish(60000);
        ASSERT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        const std::string after_prompt = result.out.substr(result.out.find(prompt) + std::string(prompt).size());
        EXPECT_EQ(after_prompt.find("abc"), std::string::npos) << "echoed: " << after_prompt;
        EXPECT_EQ(after_prompt.find("^C"), std::string::npos) << "echoed: " << after_prompt;
        EXPECT_EQ(session.pending_input(), 0) << "typed keys left for the shell";
        EXPECT_TRUE(same_modes(session.modes(), before)) << "terminal modes changed";
    }
}

}  // namespace
}  // namespace program_test
