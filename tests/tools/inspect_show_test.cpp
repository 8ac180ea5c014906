// zandrik-inspect show over the show's first 25 positions (the opening's
// white-out and fall, the flight, the rings and the light rays): no still or
// flat stretch longer than six seconds, and a light-ray phase that glows and
// fades around a logo that hides the light part of the time. Also its
// option errors and a broken data file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

// Runs the inspect program's show report and holds its figures to limits: how long the picture may
// stand still, and how bright the light rays are and how much that varies. The JSON is not parsed
// as such; it is cut at known marks and numbers are picked out by key, so these tests depend on
// its line layout as well as its values. Further tests cover the text listing, refused options and
// a missing module.
struct Inspection {
    int code = -1;
    std::string out;
};

// Standard output only: the show's own console lines go to standard error.
Inspection inspect(const std::string& arguments) {
    const std::string command =
        std::string(ZANDRIK_BIN_DIR) + "/zandrik-inspect show " + arguments + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    Inspection run;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    run.code = WEXITSTATUS(pclose(pipe));
    return run;
}

// Returns the first match in the text, so callers cut the text down to the part they mean. The
// quotes belong to the pattern: "mean" does not match "mean_p10". A missing key gives -1, which
// would pass an upper limit, so the failure is recorded here.
double number_after(const std::string& text, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\": (-?[0-9.]+)");
    if (!std::regex_search(text, match, pattern)) {
        ADD_FAILURE() << "no \"" << key << "\" in " << text;
        return -1;
    }
    return std::stod(match[1]);
}

// The per-position lines of the JSON listing, one object per line.
std::vector<std::string> position_lines(const std::string& json) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Each object runs from its opening mark to the line end. If the last line has no newline, end
    // is npos: the rest of the text is taken and the next search finds nothing.
    while ((at = json.find("{\"position\": ", at)) != std::string::npos) {
        const size_t end = json.find('\n', at);
        lines.push_back(json.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(InspectShow, NoDeadStretchAndTheLightRaysGlowAndFade) {
    // Positions count from 0 and --to is left out, so this covers 0 to 24, the 25 lines expected
    // below.
    const Inspection run = inspect("--json --to 25");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> positions = position_lines(run.out);
    ASSERT_EQ(positions.size(), 25u) << run.out;
    for (const std::string& line : positions) {
        SCOPED_TRACE(line);
        EXPECT_LE(number_after(line, "seconds"), 6.0) << "a still or flat stretch of more than 6 s";
    }
    // This mark closes the list of positions. Without the cut, number_after would find the
    // "seconds" of the first position instead of the summary's.
    const size_t summary = run.out.find("\n  ],");
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_LE(number_after(run.out.substr(summary), "seconds"), 6.0) << "the longest stretch of all";

    const size_t rays = run.out.find("\"light_rays\"");
    ASSERT_NE(rays, std::string::npos) << run.out;
    const std::string light = run.out.substr(rays);
    // Enough frames for the shares and percentiles below to mean something; a phase cut short
    // would fail here.
    EXPECT_GT(number_after(light, "frames"), 2000);
    // The average alone would also pass for a steady grey. The low tenth at 40 or less and the
    // high tenth at 160 or more together require the brightness to swing.
    const double mean = number_after(light, "mean");
    EXPECT_GE(mean, 60);
    EXPECT_LE(mean, 150);
    EXPECT_LE(number_after(light, "mean_p10"), 40) << "the screen falls dark while the light is hidden";
    EXPECT_GE(number_after(light, "mean_p90"), 160) << "and glows while it is in the open";
    EXPECT_LE(number_after(light, "bright_share"), 0.15) << "it does not stand white";
    // Limits on both sides: the flare must be there in a good part of the frames and missing in a
    // good part.
    const double flares = number_after(light, "flare_share");
    EXPECT_GE(flares, 0.3);
    EXPECT_LE(flares, 0.7);
}

TEST(InspectShow, TextListingNamesEachPartAndTheLongestStretch) {
    const Inspection run = inspect("--from 7 --to 9");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("\n  7 opening"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  8 opening"), std::string::npos) << run.out;
    // The line break and the two spaces tie the 9 to the start of a listing line, so a 9 among the
    // figures does not count.
    EXPECT_EQ(run.out.find("\n  9 "), std::string::npos) << "--to is the first position left out\n" << run.out;
    EXPECT_NE(run.out.find("longest still or flat stretch: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("light rays:"), std::string::npos) << "no light-ray figures outside that phase";
}

TEST(InspectShow, BadOptionsAreRefusedBeforeTheShowRuns) {
    // The ranges differ by one because --to is exclusive: 256 is needed to take in position 255,
    // and 0 would leave nothing. Equal ends are refused for the same reason.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--from x", "--from takes a song position from 0 to 255, not 'x'"},
        {"--to 0", "--to takes a song position from 1 to 256, not '0'"},
        {"--from 9 --to 9", "--to 9 must come after --from 9"},
        {"--fast", "zandrik-inspect show: unknown option '--fast'"},
        {"--from", "zandrik-inspect show: --from needs a value (POS)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command =
            std::string(ZANDRIK_BIN_DIR) + "/zandrik-inspect show " + c.arguments + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        // Exit code 2 marks a mistake on the command line; a show that cannot load its data ends
        // with 1, as the next test checks.
        EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 2);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // A correct message is not enough: the show's start-up text must be absent, which proves
        // the options were checked first.
        EXPECT_EQ(out.find("Initializing"), std::string::npos) << "the show started:\n" << out;
    }
}

TEST(InspectShow, AMissingModuleEndsWithTheShowsErrorLine) {
    program_test::TempDir dir;
    // The module is left out of the data files listed here, so loading it is what fails.
    program_test::install(dir, "zandrik-inspect", {"zandrik.dat", "ZANDRIK.3DS"});
    const program_test::Result result =
        program_test::run({dir.file("zandrik-inspect"), {"show"}, program_test::headless_environment()}, "");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    // Output and errors are captured apart here, so a reader of the report never gets an error
    // line in its place.
    EXPECT_EQ(result.out, "") << "nothing on standard output but a report";
    EXPECT_NE(result.err.find("Error(MIDAS): Could not load file (ZANDRIK.XM)"), std::string::npos) << result.err;
}

}  // namespace
