// Running the real demo with one thing broken: data files replaced, removed
// or cut, devices missing or failing, signals at chosen moments. Builds on
// the program tests' runner; adds the data files' layout (where entries
// begin), deterministic random bytes, and parallel runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/program/program_runner.h"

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

}  // namespace fault_test
