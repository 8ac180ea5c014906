// Every program answers as Linux tools do: --help is the usage on standard
// output with exit 0, --version the version with exit 0, a wrong command line
// one line naming what is wrong and a hint to --help with exit 2, and a
// failure names the file and the reason with exit 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace program_test {
namespace {

// Runs each command line of a table as a separate process and checks its exit code and both output
// streams. A row gives the program, its arguments, the expected code, the start of standard output
// and a piece of standard error. These three exit codes do double duty: they are compared with the
// real result, and they choose the extra check on standard error that suits the kind of ending.
constexpr int ok = 0, failure = 1, usage = 2;

// Counts newline characters, so an unfinished last line adds nothing: "a\nb" gives 1. A count of 2
// therefore also shows that both lines are terminated.
int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(ProgramConventions, HelpVersionBadUsageAndFailure) {
    TempDir dir;
    write_file(dir.file("plain_file"), {1});
    // A path that goes through a regular file fails with "Not a directory" for root too, unlike a
    // path that is merely write-protected, so the failure rows don't depend on who runs the tests.
    const std::string below_a_file = dir.file("plain_file") + "/sub";
    const struct {
        std::string program;
        std::vector<std::string> args;
        int exit_code;
        std::string out_start;  // standard output begins with this (errors: standard output stays empty)
        std::string err;        // standard error holds this
    } cases[] = {
        {"zandrik", {"--help"}, ok, "Usage: zandrik", ""},
        {"zandrik", {"--version"}, ok, "zandrik 1.0.0\n", ""},
        {"zandrik-capture", {"--help"}, ok, "Usage: zandrik-capture [OPTION]...\n", ""},
        {"zandrik-capture", {"--version"}, ok, "zandrik-capture (zandrik) 1.0.0\n", ""},
        {"zandrik-capture", {"--bogus"}, usage, "", "zandrik-capture: unknown option '--bogus'\n"},
        {"zandrik-capture", {}, usage, "", "zandrik-capture: nothing to write"},
        {"zandrik-capture", {"--hashes", below_a_file}, failure, "", below_a_file + ": Not a directory"},
        {"zandrik-inspect", {"--help"}, ok, "Usage: zandrik-inspect COMMAND", ""},
        {"zandrik-inspect", {"--version"}, ok, "zandrik-inspect (zandrik) 1.0.0\n", ""},
        {"zandrik-inspect", {"--bogus"}, usage, "", "zandrik-inspect: unknown command '--bogus'\n"},
        {"zandrik-inspect", {"scene", "--help"}, ok, "Usage: zandrik-inspect scene FILE", ""},
        {"zandrik-inspect", {"show", "--help"}, ok, "Usage: zandrik-inspect show [OPTION]...", ""},
        {"zandrik-inspect", {"show", "--bogus"}, usage, "", "zandrik-inspect show: unknown option '--bogus'\n"},
        {"zandrik-inspect", {"module", "--json", "--json"}, usage, "", "zandrik-inspect module: --json is given twice\n"},
        {"zandrik-inspect", {"module", "/nonexistent"}, failure, "", "zandrik-inspect: /nonexistent: No such file or directory\n"},
        {"zandrik-inspect", {"archive", "--png", below_a_file}, failure, "", below_a_file + ": Not a directory"},
        {"zandrik-forge", {"--help"}, ok, "Usage: zandrik-forge DIR", ""},
        {"zandrik-forge", {"--version"}, ok, "zandrik-forge (zandrik) 1.0.0\n", ""},
        {"zandrik-forge", {"--bogus"}, usage, "", "zandrik-forge: unknown option '--bogus'\n"},
        {"zandrik-forge", {}, usage, "", "zandrik-forge: missing DIR\n"},
        {"zandrik-forge", {below_a_file}, failure, "", "zandrik-forge: " + below_a_file + ": Not a directory\n"},
    };
    for (const auto& c : cases) {
        std::string line = c.program;
        for (const std::string& arg : c.args) line += " " + arg;
        // Names the command line in each failure message, since all rows share the assertions
        // below.
        SCOPED_TRACE(line);
        Command command;
        command.program = std::string(ZANDRIK_BIN_DIR) + "/" + c.program;
        command.args = c.args;
        command.environment = headless_environment();
        const Result result = run(command, "");
        // A timeout ends the whole test here and leaves the later rows unrun; the EXPECT checks
        // below let the loop go on.
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // Compares a prefix only. Output shorter than the expected start yields a shorter string
        // and a mismatch, not an exception.
        EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start);
        // An empty expected text is found at position 0, so the successful rows pass here and rely
        // on the exact comparison at the end of the loop.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        if (c.exit_code == usage) {
            EXPECT_EQ(line_count(result.err), 2) << "one line and the hint, not the whole usage";
            EXPECT_NE(result.err.find("--help' for more."), std::string::npos);
        }
        if (c.exit_code == failure) {
            // One line only: a failure at run time carries no hint to --help, unlike a usage
            // error.
            EXPECT_EQ(line_count(result.err), 1) << result.err;
        }
        if (c.exit_code == ok) {
            EXPECT_EQ(result.err, "");
        }
    }
}

}  // namespace
}  // namespace program_test
