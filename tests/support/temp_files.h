// Temporary files for tests: a directory of its own per object (mkdtemp, so
// parallel test processes never meet), removed with everything in it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace program_test {

// A temporary directory removed with everything in it at the end of its
// scope, by the process that made it only: a death test's child that exits
// leaves its parent's directories alone.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    pid_t owner_;
};

// A file holding `bytes` under `name` in a directory of its own; removed with
// the object. The path is a C string for the loaders that take one.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& name = "file");
    const char* path() const { return path_.c_str(); }

private:
    TempDir dir_;
    std::string path_;
};

// One directory for the whole test program, removed when it exits: for
// fixtures that hand out paths rather than objects.
const TempDir& program_temp_dir();

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace program_test
