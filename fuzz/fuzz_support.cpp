// The fuzz build's stand-ins for the shell: fatal_error throws back into the
// harness instead of ending the process, data files live in a per-process
// scratch directory, and the console stays quiet (a fuzzed hide track would
// otherwise print a "Frame:" line per key).
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/console/console.h"
#include "shell/data_files.h"
#include "shell/fatal.h"

namespace zandrik_fuzz {
namespace {

void remove_scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_directory(), ignored);
}

std::string make_scratch_directory() {
    // tmpfs when there is one: every input is written once per run.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/zandrik-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("zandrik fuzz: mkdtemp");
        std::abort();
    }
    return pattern;
}

}  // namespace

const std::string& scratch_directory() {
    static const std::string directory = make_scratch_directory();
    static const int cleanup = std::atexit(remove_scratch_directory);
    (void)cleanup;
    return directory;
}

std::string write_scratch_file(const char* name, const uint8_t* data, std::size_t size) {
    const std::string path = scratch_directory() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

void unexpected_error(const FatalEnd& end) {
    std::fprintf(stderr, "unexpected error line: Error(%s): %s (%s)\n", end.tag.c_str(), end.message.c_str(),
                 end.detail.c_str());
    std::abort();
}

}  // namespace zandrik_fuzz

void fatal_error(const char* tag, const char* message, const char* detail) {
    throw zandrik_fuzz::FatalEnd{tag, message, detail != nullptr ? detail : ""};
}

void quit_demo() { throw zandrik_fuzz::FatalEnd{"QUIT", "quit_demo", ""}; }

std::string data_file_path(const char* name) { return zandrik_fuzz::scratch_directory() + "/" + name; }

namespace console {
void print(const char*, ...) {}
void set_text_mode() {}
}  // namespace console
