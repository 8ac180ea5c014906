// The heard clock's choice among the server's latest reports: on a server
// that steps its figures a graph cycle at a time it finds the true line,
// not their mean; on one whose reports agree a stray low one does not move
// it; the oldest lines give way to new ones.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/pulse_stream.h"

namespace {

using sound::ReportLines;

constexpr double cycle = 1024.0 * 44100 / 48000;  // a PipeWire graph cycle of 1024 frames at 48 kHz, in 44.1 kHz frames

// Phases in a cycle at which reports fall, spread as a player thread's
// requests fall against the server's cycle (no two alike).
std::vector<double> spread_phases(int count) {
    std::vector<double> phases;
    for (int i = 0; i < count; ++i) phases.push_back(cycle * ((i * 37) % 101) / 101.0);
    return phases;
}

double truest_after(const std::vector<double>& lines) {
    ReportLines table;
    for (double line : lines) table.note(line);
    return table.truest();
}

struct Case {
    const char* name;
    std::vector<double> lines;  // the lines noted, oldest first
    double truth;               // the line the clock must follow
    double within;              // frames
};

std::vector<Case> cases() {
    std::vector<Case> all;
    // Stepped figures: a report `phase` into the cycle over-states the
    // position by the rest of the cycle. Their mean is half a cycle high.
    std::vector<double> stepped;
    for (double phase : spread_phases(ReportLines::capacity)) stepped.push_back(cycle - phase);
    all.push_back({"stepped reports: the true line, not their mean", stepped, 0.0, cycle / 6});
    // Reports that agree to a frame or two, one of them a late figure far low.
    std::vector<double> agreeing;
    for (int i = 0; i < ReportLines::capacity; ++i) agreeing.push_back(5000.0 + (i % 3));
    agreeing[10] = 5000.0 - 600;
    all.push_back({"agreeing reports: a stray low one passed over", agreeing, 5001.0, 1.5});
    // Agreeing reports, then the stream stood a while (the server held it):
    // every line since is lower, and the clock follows them at once.
    std::vector<double> fell(agreeing.begin(), agreeing.begin() + 8);
    for (int i = 0; i < 8; ++i) fell.push_back(3000.0 + (i % 3));
    all.push_back({"the lines fall: followed at once", fell, 3000.0, 1.5});
    // Lines that rose (the server skipped ahead) are followed once the
    // lower ones are older than the table holds.
    std::vector<double> rose(ReportLines::capacity, 1000.0);
    for (int i = 0; i < ReportLines::capacity; ++i) rose.push_back(2000.0 + (i % 3));
    all.push_back({"the lines rose: followed once the old ones are out", rose, 2000.0, 1.5});
    // A table not yet full: its lowest.
    all.push_back({"a few reports: their lowest", {700.0, 400.0, 900.0}, 400.0, 0.0});
    return all;
}

TEST(ReportLines, FollowsTheTrueLine) {
    for (const Case& c : cases()) EXPECT_NEAR(truest_after(c.lines), c.truth, c.within) << c.name;
}

TEST(ReportLines, ClearedTableIsEmptyAndStartsAgain) {
    ReportLines table;
    EXPECT_TRUE(table.empty());
    table.note(10.0);
    EXPECT_FALSE(table.empty());
    table.clear();
    EXPECT_TRUE(table.empty());
    table.note(50.0);
    EXPECT_EQ(table.truest(), 50.0);  // nothing of the line before
}

}  // namespace
