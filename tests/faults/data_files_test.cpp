// Broken data files: whichever of the three is missing, empty, cut at the
// start of one of its entries or replaced by random bytes of its length, the
// demo ends while loading with that loader's own error line, printed once as
// its last line, and exit code 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"

namespace fault_test {
namespace {

struct Fault {
    std::string what;
    DataFiles files;
    std::string line;
};

// Missing, empty, random bytes of the same length, and cut at each of `cuts`.
void add_faults(std::vector<Fault>& faults, const std::string& name, const Bytes& forged,
                const std::vector<std::size_t>& cuts, const std::string& line,
                const std::string& unreadable_line) {
    faults.push_back({name + " missing", {{name, std::nullopt}}, unreadable_line});
    faults.push_back({name + " empty", {{name, Bytes{}}}, line});
    faults.push_back({name + " random bytes", {{name, random_bytes(forged.size(), 1)}}, line});
    for (std::size_t cut : cuts)
        faults.push_back({name + " cut at " + std::to_string(cut), {{name, Bytes(forged.begin(), forged.begin() + cut)}},
                          line});
}

TEST(DataFileFaults, EachBrokenFileEndsWithItsErrorLine) {
    const std::string pcx = "Error(PCX): Error loading file (zandrik.dat)\r\n";
    const std::string midas = "Error(MIDAS): Could not load file (ZANDRIK.XM)\r\n";
    const std::string scene = "Error(MORVIK:LOAD:3DS): Not a 3DS file (ZANDRIK.3DS)\r\n";
    const Bytes module = forged_file("ZANDRIK.XM");

    std::vector<Fault> faults;
    add_faults(faults, "zandrik.dat", forged_file("zandrik.dat"), archive_entry_starts(), pcx, pcx);
    add_faults(faults, "ZANDRIK.XM", module, module_entry_starts(module), midas, midas);
    // A scene file cut short keeps what it holds (a partial scene), so only
    // the whole-file faults end the load.
    add_faults(faults, "ZANDRIK.3DS", forged_file("ZANDRIK.3DS"), {}, scene,
               "Error(MORVIK:LOAD:3DS): Couldn't open the file (ZANDRIK.3DS)\r\n");

    std::vector<std::unique_ptr<DemoInstall>> demos;
    for (const Fault& fault : faults) demos.push_back(install_demo(fault.files));
    const std::vector<Result> results = run_all(demos);

    for (std::size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(faults[i].what);
        const Result& result = results[i];
        ASSERT_FALSE(result.timed_out);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(sanitizer_report(result.err), "");
        EXPECT_EQ(error_lines(result.out), std::vector<std::string>{faults[i].line}) << result.out;
        EXPECT_TRUE(result.out.ends_with(faults[i].line)) << result.out;
    }
}

}  // namespace
}  // namespace fault_test
