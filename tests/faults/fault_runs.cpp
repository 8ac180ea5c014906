#include "tests/faults/fault_runs.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <future>

#include "resources/archive.h"

namespace fault_test {

Bytes forged_file(const std::string& name) {
    Bytes bytes = program_test::read_file(std::string(ZANDRIK_BIN_DIR) + "/" + name);
    if (bytes.empty()) ADD_FAILURE() << "no forged " << name << " in " << ZANDRIK_BIN_DIR;
    return bytes;
}

Bytes random_bytes(std::size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::size_t> archive_entry_starts() {
    std::vector<std::size_t> starts;
    std::size_t offset = 0;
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
        if (samples == 0) continue;
        const std::size_t sample_header = u32(start + 29);
        std::size_t data = 0;
        for (std::size_t s = 0; s < samples; ++s, at += sample_header) data += u32(at);
        at += data;
    }
    EXPECT_EQ(at, xm.size()) << "the module's layout was not followed to its end";
    return starts;
}

std::unique_ptr<DemoInstall> install_demo(const DataFiles& files, Environment environment) {
    auto demo = std::make_unique<DemoInstall>();
    std::vector<std::string> forged;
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
        for (auto& job : running) results.push_back(job.get());
    }
    return results;
}

std::vector<std::string> error_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = out.find("Error("); at != std::string::npos; at = out.find("Error(", at + 1)) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    }
    return lines;
}

}  // namespace fault_test
