// Running the Windows build (build/windows-cmake/bin, made by make windows)
// under Wine for tests: a Wine prefix of the tests' own, made once, and the
// programs copied with their data files into a temporary directory, run
// with the Windows side of the environment set.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_files.h"

namespace program_test {

// A Wine prefix of the tests (build/<name>), made on first use under a
// lock, so tests starting together make it once. Empty, with the reason in
// `why_not`, when Wine is not installed or cannot start here.
//
// A prefix's programs share one Wine session, whose desktop takes the
// display of the program that started it: the offline tests share
// "wine-prefix" (no display); a test with a window has a prefix of its own
// and starts a fresh session on its display (fresh_wine_session).
std::string wine_prefix(std::string& why_not, const std::string& name = "wine-prefix");

// Ends whatever runs in the prefix's session (a desktop left from an
// earlier test on another display), so the next program starts a new one.
void fresh_wine_session(const std::string& prefix);

// Copies build/windows-cmake/bin/<program> and the given data files into dir;
// false when the Windows build is missing (make windows makes it).
bool install_windows(const TempDir& dir, const std::string& program, const std::vector<std::string>& files);

// `program` in dir under Wine with `args`: no display and no sound server
// unless `environment` sets them; Wine's own messages off.
Command wine_command(const std::string& prefix, const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const Environment& environment);

// The Windows name of a Unix path under Wine's Z: drive.
std::string windows_path(const std::string& path);

// Whole file as bytes (empty when it cannot be read).
std::string read_whole_file(const std::string& path);

}  // namespace program_test
