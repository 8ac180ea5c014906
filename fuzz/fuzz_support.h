// What the fuzz targets share: the report seam's fatal end, which throws,
// and the scratch files through which a fuzz input reaches the loaders,
// which read files, not memory. fuzz_support.cpp fills the seams in
// LLVMFuzzerInitialize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zandrik_fuzz {

// Thrown by the fuzz build's report_fatal: the loader refused the input with
// one of the demo's error lines, which is a clean end, not a finding.
struct FatalEnd {
    std::string tag, message, detail;
};

// The directory the fuzz build's data files live in: one per process
// (libFuzzer's -fork and -jobs run several), removed at exit.
const std::string& scratch_directory();

// Writes the bytes to scratch_directory()/name and returns the full path.
std::string write_scratch_file(const char* name, const uint8_t* data, std::size_t size);

// Ends the run as a finding (libFuzzer saves the input) when the error is
// not one the loader under test may raise.
[[noreturn]] void unexpected_error(const FatalEnd& end);

}  // namespace zandrik_fuzz
