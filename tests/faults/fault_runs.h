// Running the real demo with one thing broken: data files replaced, removed
// or cut, devices missing or failing, signals at chosen moments. Builds on
// the program tests' runner; adds the data files' layout (where entries
// begin), deterministic random bytes, and parallel runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/sound_server.h"

namespace fault_test {

using Bytes = std::vector<uint8_t>;
using program_test::Environment;
using program_test::Result;

// A data file's bytes as the forge wrote them, from build/bin.
Bytes forged_file(const std::string& name);

// `count` bytes from a fixed-seed generator: the same on every run.
Bytes random_bytes(std::size_t count, uint32_t seed);

// Offsets at which the archive's entries 1..26 begin.
std::vector<std::size_t> archive_entry_starts();
// Offsets at which an XM file's patterns and instruments begin, after its header.
std::vector<std::size_t> module_entry_starts(const Bytes& xm);

// Data files of a run: each name maps to its bytes, or to nothing for a file
// that is not there. Names not listed are the forged files.
using DataFiles = std::map<std::string, std::optional<Bytes>>;

// The demo installed in a fresh directory with those data files, to be run
// with no display or sound device around it.
struct DemoInstall {
    program_test::TempDir dir;
    program_test::Command command;
};
std::unique_ptr<DemoInstall> install_demo(const DataFiles& files,
                                          Environment environment = program_test::headless_environment());

// Runs each installed demo with standard input from a pipe holding `input`,
// a few at a time, and returns the results in order. (Installing first and
// running after keeps the copies' open files out of the forked children,
// where they would make exec fail with "text file busy".)
std::vector<Result> run_all(const std::vector<std::unique_ptr<DemoInstall>>& demos, const std::string& input = "x");

// The lines of `out` that start with "Error(".
std::vector<std::string> error_lines(const std::string& out);

// The first line of a sanitizer report in a program's standard error, or
// nothing. A sanitizer that finds a fault exits with code 1, the code the
// demo's own error paths end with, so the exit code alone does not tell.
std::string sanitizer_report(const std::string& err);

// Sets (or replaces) one variable of the environment a program gets.
void set_variable(Environment& environment, const std::string& name, const std::string& value);

// Seconds the short whole-show module plays from its start to its wrap.
double short_module_seconds();

// The demo's sound through SDL's disk driver into a FIFO read here: shows
// when the music plays (the show is running), and can go away mid-show as a
// failing device does. Set environment() on the demo's command.
class AudioTap {
public:
    explicit AudioTap(const std::string& directory);
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    std::vector<std::pair<std::string, std::string>> environment() const;
    // True once `seconds` of audio that is not silence have come through.
    bool wait_for_music(double seconds, int time_limit_ms = 30000);
    // Stops reading and closes the reading end: the demo's next write to
    // its output fails.
    void go_away();

private:
    void drain();
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> music_bytes_{0};
    std::thread reader_;
};

using program_test::SoundServer;

}  // namespace fault_test
