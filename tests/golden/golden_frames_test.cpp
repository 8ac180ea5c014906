// The show against its golden frame hashes: every 35th frame of a whole
// offline run must hash as listed in tests/golden/show_frames.txt, so any
// change to what a part draws shows up here, and as a reviewed diff of that
// list once it is regenerated (make golden, or scripts/update-golden).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace {

// Applied to the listed and the fresh hashes alike, so both sides keep the same frames.
constexpr unsigned golden_step = 35;

// Fields are in the order in which they stand on a line of the hash file.
struct FrameLine {
    unsigned long frame = 0;
    unsigned ticks = 0, position = 0;
    std::string hash;
};

// A file that cannot be opened gives an empty list without a failure; the caller has to check the
// size.
std::vector<FrameLine> read_lines(const std::string& path, unsigned step) {
    std::vector<FrameLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        FrameLine line;
        // A malformed line records a failure and ends the reading, keeping the lines before it.
        if (!(fields >> line.frame >> line.ticks >> line.position >> line.hash)) {
            ADD_FAILURE() << path << ": bad line: " << text;
            break;
        }
        // Keeps frames 0, 35, 70 and so on, so a file that lists more frames than needed reduces
        // to the same list.
        if (line.frame % step == 0) lines.push_back(line);
    }
    return lines;
}

std::string describe(const FrameLine& line) {
    // Frame 3500 is shown as 50.000 s, at 70 frames per second.
    return "frame " + std::to_string(line.frame) + " (" + std::to_string(line.frame / 70.0).substr(0, 6) +
           " s, position " + std::to_string(line.position) + ", tick " + std::to_string(line.ticks) + ") hash " +
           line.hash;
}

TEST(GoldenFrames, TheShowDrawsTheListedFrames) {
    const std::string golden = std::string(ZANDRIK_SOURCE_DIR) + "/tests/golden/show_frames.txt";
    const std::vector<FrameLine> expected = read_lines(golden, golden_step);
    // Guards against a comparison of nothing, which would pass.
    ASSERT_GT(expected.size(), 100u) << golden << " is missing or empty";

    const program_test::TempDir dir;
    const std::string hashes = dir.file("golden_run.txt");
    const std::string command =
        std::string(ZANDRIK_BIN_DIR) + "/zandrik-capture --hashes " + hashes + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A run that was killed or failed may leave a partial hash file, so it is not compared at all.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::vector<FrameLine> actual = read_lines(hashes, golden_step);

    const std::string advice = "\nIf the change is meant, regenerate the list with `make golden` and review its diff.";
    std::size_t differing = 0;
    std::string report;
    // Lines are paired by place, so one skipped frame makes the later pairs differ too. Only the
    // common length is compared here; a difference in length is reported at the end.
    for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        const FrameLine &want = expected[i], &got = actual[i];
        if (want.frame == got.frame && want.ticks == got.ticks && want.position == got.position &&
            want.hash == got.hash)
            continue;
        // Counts every difference but describes only the first five, to keep the message readable.
        if (++differing <= 5) report += "\n  listed " + describe(want) + "\n  drawn  " + describe(got);
    }
    EXPECT_EQ(differing, 0u) << differing << " of " << expected.size() << " golden frames differ:" << report
                             << advice;
    EXPECT_EQ(actual.size(), expected.size())
        << "the show now lasts " << actual.size() << " golden frames instead of " << expected.size() << advice;
}

}  // namespace
