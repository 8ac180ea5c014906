// The whole show on the offline clock, against the real data files: it runs
// from the first frame to exit code 0, follows the music through every part,
// and two runs give the same frames.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_files.h"

namespace {

struct FrameLine {
    long frame;
    unsigned ticks;
    unsigned position;
    std::string hash;
};

std::vector<FrameLine> read_hashes(const std::string& path) {
    std::vector<FrameLine> lines;
    std::ifstream in(path);
    FrameLine line;
    while (in >> line.frame >> line.ticks >> line.position >> line.hash) lines.push_back(line);
    return lines;
}

int run_capture(const std::string& hashes) {
    const std::string command = std::string(ZANDRIK_BIN_DIR) + "/zandrik-capture --hashes " + hashes +
                                " > " + hashes + ".out 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WholeShow, RunsToTheEndTwiceWithTheSameFrames) {
    const program_test::TempDir dir;
    const std::string first = dir.file("first.txt"), second = dir.file("second.txt");
    int first_code = -1, second_code = -1;
    std::thread other([&] { second_code = run_capture(second); });
    first_code = run_capture(first);
    other.join();
    ASSERT_EQ(first_code, 0);
    ASSERT_EQ(second_code, 0);

    const auto a = read_hashes(first), b = read_hashes(second);
    ASSERT_GT(a.size(), 70u * 60 * 4) << "the show should last minutes";
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].hash, b[i].hash) << "frame " << a[i].frame;
        ASSERT_EQ(a[i].position, b[i].position) << "frame " << a[i].frame;
    }

    // Every song position of the song is shown, in order, and the show ends
    // after the song has wrapped back to its first positions.
    unsigned highest = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].position >= a[i - 1].position) continue;
        EXPECT_EQ(i, a.size() - 1) << "the position only falls back when the song wraps, at the end";
    }
    for (const auto& line : a) highest = std::max(highest, line.position);
    EXPECT_GE(highest, 36u);
    EXPECT_LE(a.back().position, 2u);
}

}  // namespace
