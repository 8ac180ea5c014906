// The real demo on a whole short show against PipeWire (its PulseAudio
// server, as a desktop of today runs it): the music reaches the null sink
// and is heard for as long as the song lasts, the show keeps the sink's
// pace, ends with exit code 0 and not a byte after the prompt, and when the
// server is stopped nothing of it is left running.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/short_module.h"
#include "tests/support/show_output.h"
#include "tests/support/sound_server.h"
#include "tests/support/x_display.h"

namespace {

using namespace program_test;
using Clock = std::chrono::steady_clock;

constexpr int record_rate = 44100;

double song_seconds(const std::vector<uint8_t>& bytes) {
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                                                nullptr, nullptr);
    if (module == nullptr) return 0;
    const double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

// The null sink's recording side, mono, read on a thread until the recorder ends.
class MonitorRecorder {
public:
    MonitorRecorder(const SoundServer& server, double seconds) {
        const std::string command = "PULSE_SERVER=" + server.address() + " timeout " + std::to_string(seconds) +
                                    " parec -d nowhere.monitor --raw --format=s16le --rate=" +
                                    std::to_string(record_rate) + " --channels=1 --latency-msec=20 2>/dev/null";
        pipe_ = popen(command.c_str(), "r");
        if (pipe_ == nullptr) return;
        reader_ = std::thread([this] {
            int16_t buffer[4096];
            std::size_t got;
            while ((got = std::fread(buffer, sizeof(int16_t), 4096, pipe_)) > 0)
                samples_.insert(samples_.end(), buffer, buffer + got);
        });
    }
    ~MonitorRecorder() { finish(); }
    bool started() const { return pipe_ != nullptr; }
    const std::vector<int16_t>& finish() {
        if (reader_.joinable()) reader_.join();
        if (pipe_ != nullptr) pclose(pipe_);
        pipe_ = nullptr;
        return samples_;
    }

private:
    std::FILE* pipe_ = nullptr;
    std::thread reader_;
    std::vector<int16_t> samples_;
};

TEST(PipeWireShow, PlaysTheShortShowIntoTheNullSinkAndEndsInOrder) {
    const std::string missing = SoundServer::missing_programs(ServerKind::pipewire);
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing << " (scripts/install-deps installs them)";
    const std::vector<uint8_t> module = short_module();
    const double song = song_seconds(module);
    ASSERT_GT(song, 3.0);

    pid_t group = -1;
    {
        SoundServer server(ServerKind::pipewire);
        ASSERT_TRUE(server.running());
        group = server.process_group();
        MonitorRecorder recorder(server, song + 8);
        ASSERT_TRUE(recorder.started());

        TempDir dir;
        install(dir, "zandrik", data_files);
        write_file(dir.file("ZANDRIK.XM"), module);
        Command command;
        command.program = dir.file("zandrik");
        command.environment.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        command.environment.set = {{"SDL_VIDEODRIVER", "dummy"}};
        for (const auto& variable : server.environment()) command.environment.set.push_back(variable);
        command.time_limit_ms = 120000;
        // End of input at the prompt starts the show.
        const Clock::time_point start = Clock::now();
        const Result result = run(command, "");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

        ASSERT_FALSE(result.timed_out) << "the show did not end";
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_TRUE(result.out.ends_with(prompt)) << result.out;
        // At the sink's pace: not faster than the song, and not held back.
        EXPECT_GE(seconds, 0.97 * song);
        EXPECT_LE(seconds, song + 4);

        const std::vector<int16_t>& heard = recorder.finish();
        const auto loud = [](int16_t s) { return std::abs(s) > 300; };
        const auto first = std::find_if(heard.begin(), heard.end(), loud);
        ASSERT_NE(first, heard.end()) << "no music reached the null sink (" << heard.size() << " samples recorded)";
        const auto last = std::find_if(heard.rbegin(), heard.rend(), loud).base();
        EXPECT_GE(static_cast<double>(last - first) / record_rate, 0.9 * song);
    }
    // The server's processes, its session manager and its private bus all ended with it.
    EXPECT_NE(kill(-group, 0), 0) << "a process of the server outlived it";
}

}  // namespace
