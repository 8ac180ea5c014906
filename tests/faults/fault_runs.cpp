// Runs of the real demo with one thing broken, on the shared program runner.
#include "tests/faults/fault_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "resources/archive.h"
#include "tests/support/short_module.h"
#include "tests/support/x_display.h"

namespace fault_test {

// Prepares runs of the demo with altered data or devices and reads what they leave behind. A test
// makes bytes or finds cut points, install_demo puts them in a fresh directory with a command, and
// run_all or the test's own session runs it. error_lines and sanitizer_report then pick the
// telling text out of the output. AudioTap works beside a run: its thread counts audible bytes
// from a FIFO into an atomic that wait_for_music polls.
Bytes forged_file(const std::string& name) {
    Bytes bytes = program_test::read_file(std::string(ZANDRIK_BIN_DIR) + "/" + name);
    if (bytes.empty()) ADD_FAILURE() << "no forged " << name << " in " << ZANDRIK_BIN_DIR;
    return bytes;
}

Bytes random_bytes(std::size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on any machine.
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates. Seed 0 gives state 1013904223 and first byte 60.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::size_t> archive_entry_starts() {
    std::vector<std::size_t> starts;
    std::size_t offset = 0;
    // Stops before the last row, whose size would give the end of the data rather than a start.
    // Sizes 10, 20 and 30 give 10 and 30.
    for (int row = 0; row + 1 < archive_entry_count; ++row) {
        offset += static_cast<std::size_t>(archive_directory[row].size);
        starts.push_back(offset);
    }
    return starts;
}

std::vector<std::size_t> module_entry_starts(const Bytes& xm) {
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(xm.at(at) | xm.at(at + 1) << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::size_t> starts;
    // The header length counts from its own field at offset 60: a length of 276 puts the first
    // pattern at 336. A file cut short makes at() throw.
    std::size_t at = 60 + u32(60);
    const std::size_t patterns = u16(70), instruments = u16(72);
    for (std::size_t p = 0; p < patterns; ++p) {
        starts.push_back(at);
        at += u32(at) + u16(at + 7);
    }
    for (std::size_t i = 0; i < instruments; ++i) {
        starts.push_back(at);
        const std::size_t start = at, samples = u16(start + 27);
        at = start + u32(start);
        // Without samples there are no sample headers or data to step over, so the header size at
        // 29 is not read.
        if (samples == 0) continue;
        const std::size_t sample_header = u32(start + 29);
        std::size_t data = 0;
        // The sample headers stand together before the sample data, so lengths are summed while
        // stepping over them. Two samples of 100 and 50 bytes with 40-byte headers advance by 80,
        // then 150.
        for (std::size_t s = 0; s < samples; ++s, at += sample_header) data += u32(at);
        at += data;
    }
    EXPECT_EQ(at, xm.size()) << "the module's layout was not followed to its end";
    return starts;
}

std::unique_ptr<DemoInstall> install_demo(const DataFiles& files, Environment environment) {
    auto demo = std::make_unique<DemoInstall>();
    std::vector<std::string> forged;
    // A listed name is left out even when it maps to nothing, which is what keeps a missing file
    // missing.
    for (const std::string& name : program_test::data_files)
        if (files.find(name) == files.end()) forged.push_back(name);
    program_test::install(demo->dir, "zandrik", forged);
    for (const auto& [name, bytes] : files)
        if (bytes) program_test::write_file(demo->dir.file(name), *bytes);
    demo->command.program = demo->dir.file("zandrik");
    demo->command.environment = std::move(environment);
    demo->command.time_limit_ms = 60000;
    return demo;
}

std::vector<Result> run_all(const std::vector<std::unique_ptr<DemoInstall>>& demos, const std::string& input) {
    constexpr std::size_t at_once = 8;
    std::vector<Result> results;
    for (std::size_t first = 0; first < demos.size(); first += at_once) {
        std::vector<std::future<Result>> running;
        for (std::size_t i = first; i < std::min(demos.size(), first + at_once); ++i)
            running.push_back(std::async(std::launch::async,
                                         [&, i] { return program_test::run(demos[i]->command, input); }));
        // Waiting in start order keeps results in line with demos, and a batch ends before the
        // next starts: 17 demos run as 8, 8 and 1.
        for (auto& job : running) results.push_back(job.get());
    }
    return results;
}

std::vector<std::string> error_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = out.find("Error("); at != std::string::npos; at = out.find("Error(", at + 1)) {
        const std::size_t end = out.find('\n', at);
        // The newline stays in the entry, so callers compare against text ending in "\r\n". An
        // unfinished last line runs to the end of the output.
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    }
    return lines;
}

}  // namespace fault_test

namespace fault_test {

std::string sanitizer_report(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        const std::size_t at = err.find(mark);
        // Without a newline the subtraction gives a huge count, which substr cuts to the end of
        // the text.
        if (at != std::string::npos) return err.substr(at, err.find('\n', at) - at);
    }
    return "";
}

void set_variable(Environment& environment, const std::string& name, const std::string& value) {
    for (auto& [existing, old_value] : environment.set)
        if (existing == name) {
            old_value = value;
            return;
        }
    environment.set.push_back({name, value});
}

double short_module_seconds() {
    const Bytes bytes = program_test::short_module();
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                                                nullptr, nullptr);
    if (module == nullptr) {
        ADD_FAILURE() << "libopenmpt refuses the short module";
        return 0;
    }
    const double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

AudioTap::AudioTap(const std::string& directory) : path_(directory + "/audio.fifo") {
    if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    // Open before the demo does, so its open for writing does not wait.
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
    reader_ = std::thread([this] { drain(); });
}

AudioTap::~AudioTap() { go_away(); }

std::vector<std::pair<std::string, std::string>> AudioTap::environment() const {
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path_}};
}

void AudioTap::drain() {
    std::vector<int16_t> samples(4096);
    while (!stop_) {
        pollfd watch{fd_, POLLIN, 0};
        // The 10 ms limit lets the loop notice stop_ while no sound arrives. A negative descriptor
        // is ignored by poll, so a failed open just idles here.
        if (poll(&watch, 1, 10) <= 0) continue;
        const ssize_t got = read(fd_, samples.data(), samples.size() * sizeof(int16_t));
        if (got <= 0) {
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no writer yet
            continue;
        }
        // One nonzero sample counts the whole chunk, so the total can be up to 8192 bytes, about
        // 0.05 s, ahead of the audible sound.
        for (ssize_t i = 0; i < got / 2; ++i)
            if (samples[i] != 0) {
                music_bytes_ += static_cast<uint64_t>(got);
                break;
            }
    }
}

bool AudioTap::wait_for_music(double seconds, int time_limit_ms) {
    // SDL's default for the disk driver: 44100 Hz, 16-bit stereo.
    const auto wanted = static_cast<uint64_t>(seconds * 44100 * 4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
    while (music_bytes_ < wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void AudioTap::go_away() {
    stop_ = true;
    // The thread must end before the close, or it could poll a descriptor number already reused.
    // The joinable and fd_ checks let the destructor call this again after a test did.
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace fault_test
