// Temporary directories and files for the tests.
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace program_test {
namespace fs = std::filesystem;

// Makes uniquely named directories for tests and reads and writes whole files in them. Each
// directory remembers the process that created it, and the destructor compares that with the
// current one, so a forked child removes nothing. Failures to create or write are reported as test
// failures.
TempDir::TempDir() : owner_(getpid()) {
    std::string pattern = (fs::temp_directory_path() / "zandrik-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
}

TempDir::~TempDir() {
    if (getpid() != owner_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// dir_ is declared before path_, so the directory exists by the time its name is used here.
TempFile::TempFile(const std::vector<uint8_t>& bytes, const std::string& name) : path_(dir_.file(name)) {
    write_file(path_, bytes);
}

const TempDir& program_temp_dir() {
    // Created at the first call and destroyed at normal exit.
    static const TempDir dir;
    return dir;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace program_test
