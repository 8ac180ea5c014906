// How the fuzz build fills the shell's seams before the first input: a fatal
// error throws back into the harness instead of ending the process, data
// files live in a per-process scratch directory, and reported lines are
// dropped (a fuzzed hide track would otherwise print a "Frame:" line per key).
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shell/data_files.h"
#include "shell/report.h"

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

void drop_line(const char*) {}

void throw_fatal(const char* tag, const char* message, const char* detail) {
    throw FatalEnd{tag, message, detail != nullptr ? detail : ""};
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_report_seam({zandrik_fuzz::drop_line, zandrik_fuzz::throw_fatal});
    set_data_directory(zandrik_fuzz::scratch_directory());
    return 0;
}
