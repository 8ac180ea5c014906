// zandrik-inspect module lists the cue sheet as the sound layer reads it back
// from the built file: the same cues, in the same order, as the forge wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "forge/cue_sheet.h"
#include "tests/support/temp_files.h"

namespace {

// Runs the inspect program through the shell and hands its text and exit code to the tests, which
// search that text. The 2>&1 folds standard error into the pipe, so an error message is found the
// same way as the listing.
std::string run(const std::string& arguments, int* exit_code) {
    const std::string command = std::string(ZANDRIK_BIN_DIR) + "/zandrik-inspect module " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    *exit_code = WEXITSTATUS(pclose(pipe));
    return out;
}

TEST(InspectModule, ListsTheForgedCueSheet) {
    int code = -1;
    const std::string text = run("", &code);
    ASSERT_EQ(code, 0) << text;
    // The search starts at this heading, so numbers printed before it cannot pass for a cue.
    size_t at = text.find("cues:");
    ASSERT_NE(at, std::string::npos);
    for (const music::Cue& cue : music::cue_sheet()) {
        char line[64];
        std::snprintf(line, sizeof line, "%5d %3d  0x%02X", cue.position, cue.row, cue.value);
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        // Moving past the match makes order count: the next cue must come later, and two equal
        // cues need two lines of their own.
        at = found + 1;
    }
}

TEST(InspectModule, RefusesWhatIsNotAModule) {
    // The 17 bytes that identify an XM file, then 20 more, so the text breaks off inside the
    // header.
    const std::string header = "Extended Module: but nothing after it";
    const program_test::TempFile file(std::vector<uint8_t>(header.begin(), header.end()), "not_a_module.xm");
    const std::string path = file.path();
    int code = -1;
    const std::string text = run(path, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(text.find(path), std::string::npos) << text;
}

}  // namespace
