// The output's own PulseAudio stream, chosen when SDL's driver is
// PulseAudio, against a private server with a null sink: it plays the ring's
// audio in order and at the device's pace, opens a sink named by its
// description, fails when the server dies, and drops on discard what it has
// not handed over.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/audio_output.h"
#include "platform/sound/live_settings.h"
#include "tests/support/sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int rate = 44100;
constexpr int channels = 2;

// SDL's audio on the test's own server, so the output takes its native path.
class NativeOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "needs pulseaudio (scripts/install-deps installs it)";
        for (const auto& [name, value] : server_.environment()) setenv(name.c_str(), value.c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "pulseaudio");
        keep_sink_running();
    }
    void TearDown() override {
        output_.close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (keeper_ > 0) {
            kill(keeper_, SIGKILL);
            waitpid(keeper_, nullptr, 0);
        }
    }

    // An idle null sink sleeps for up to two seconds at a time, and a new
    // stream's first request waits for it to wake; a recorder on its
    // monitor keeps it running in short steps, as a sound card's interrupts
    // would.
    void keep_sink_running() {
        keeper_ = fork();
        if (keeper_ == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("parec", "parec", "-d", "nowhere.monitor", "--raw", "--latency-msec=10", nullptr);
            _exit(127);
        }
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (pactl("list short source-outputs").empty() && Clock::now() < limit)
            std::this_thread::sleep_for(milliseconds(10));
    }

    // Output of the server's command-line client, run against this server.
    std::string pactl(const std::string& arguments) {
        std::string out;
        const std::string command = "PULSE_SERVER=" + server_.address() + " pactl " + arguments + " 2>/dev/null";
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            pclose(pipe);
        }
        return out;
    }

    // Frames counting up from `from` (the same on both channels), as the
    // player would write them.
    void write_counting(uint64_t from, std::size_t frames) {
        std::vector<int16_t> samples(frames * channels);
        for (std::size_t i = 0; i < frames; ++i)
            samples[i * channels] = samples[i * channels + 1] = counting_sample(from + i);
        output_.write(samples.data(), frames);
    }
    static int16_t counting_sample(uint64_t frame) { return static_cast<int16_t>(1 + frame % 30000); }

    bool wait_for_first_request() {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (output_.taken() == 0 && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(5));
        return output_.taken() > 0;
    }

    program_test::SoundServer server_;
    pid_t keeper_ = -1;
    std::condition_variable wake_;
    sound::AudioOutput output_;
};

TEST_F(NativeOutput, PlaysTheRingInOrderAtTheDevicesPace) {
    // The sink's recording side, for a little over the time played.
    const std::string record = "PULSE_SERVER=" + server_.address() +
                               " timeout 4 parec -d nowhere.monitor --raw --format=s16le --rate=44100"
                               " --channels=2 --latency-msec=20 2>/dev/null";
    std::FILE* recorder = popen(record.c_str(), "r");
    ASSERT_NE(recorder, nullptr);
    std::vector<int16_t> recorded;
    std::atomic<std::size_t> recorded_samples{0};
    std::thread reader([&] {
        int16_t buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, sizeof(int16_t), 4096, recorder)) > 0)
        {
            recorded.insert(recorded.end(), buffer, buffer + got);
            recorded_samples = recorded.size();
        }
    });

    // The recorder records (silence) before the stream starts.
    const Clock::time_point recorder_limit = Clock::now() + std::chrono::seconds(3);
    while (recorded_samples == 0 && Clock::now() < recorder_limit) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GT(recorded_samples, 0u) << "the recorder did not start";

    ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
    EXPECT_EQ(output_.name(), "pulseaudio: default output");
    // Pieces of about a quarter of the server's queue.
    EXPECT_GT(output_.block_frames(), rate * 10 / 1000);
    EXPECT_LT(output_.block_frames(), rate * 40 / 1000);

    // Kept about 150 ms ahead of what the server has taken, for 1.2 s.
    const uint64_t total = rate * 12 / 10;
    uint64_t written = 0;
    Clock::time_point first_seen{}, last_seen{};
    uint64_t taken_first = 0, taken_last = 0;
    while (written < total) {
        const uint64_t want = std::min<uint64_t>(total, output_.taken() + rate * 150 / 1000);
        if (want > written) {
            write_counting(written, static_cast<std::size_t>(want - written));
            written = want;
        }
        std::this_thread::sleep_for(milliseconds(10));
        const uint64_t taken = output_.taken();
        if (taken > static_cast<uint64_t>(rate) / 4 && taken_first == 0) {
            first_seen = Clock::now();
            taken_first = taken;
        }
        if (taken_first != 0) {
            last_seen = Clock::now();
            taken_last = taken;
        }
    }
    ASSERT_NE(taken_first, 0u);
    const double seconds = std::chrono::duration<double>(last_seen - first_seen).count();
    ASSERT_GT(seconds, 0.5);
    // Taken at the device's pace, within a request either way.
    EXPECT_NEAR(static_cast<double>(taken_last - taken_first), seconds * rate, 1.5 * output_.block_frames());
    EXPECT_FALSE(output_.failed(Clock::now()));

    reader.join();
    pclose(recorder);
    // What the sink played: the counting frames, each once, in order, from the first.
    std::size_t start = 0;
    while (start < recorded.size() && recorded[start] == 0) ++start;
    ASSERT_LT(start + rate * channels, recorded.size()) << "too little of the stream was recorded";
    const std::size_t frames = std::min<std::size_t>((recorded.size() - start) / channels, output_.taken());
    std::size_t out_of_order = 0;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            if (recorded[start + i * channels + c] != counting_sample(i)) ++out_of_order;
    EXPECT_EQ(out_of_order, 0u) << "of " << frames << " frames recorded";
}

TEST_F(NativeOutput, OpensTheSinkNamedByItsDescription) {
    ASSERT_FALSE(pactl("load-module module-null-sink sink_name=second sink_properties=device.description=Second").empty());
    struct Case {
        const char* description;
        bool opens;
        const char* sink;  // the sink it plays into, where it opens
    };
    const Case cases[] = {
        {"Second", true, "second"},
        {"Null Output", true, "nowhere"},  // the first sink's own description
        {nullptr, true, "nowhere"},        // the server's default
        {"No Such Output", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description ? c.description : "default output");
        ASSERT_EQ(output_.open(c.description, rate, channels, &wake_), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(output_.name(), std::string("pulseaudio: ") + (c.description ? c.description : "default output"));
        write_counting(0, rate / 10);
        ASSERT_TRUE(wait_for_first_request());
        // `pactl list short`: a sink's index, then its name; a sink input's
        // index, then its sink's.
        std::string sink_index;
        const std::string sinks = pactl("list short sinks");
        const std::size_t named = sinks.find(std::string("\t") + c.sink + "\t");
        ASSERT_NE(named, std::string::npos) << sinks;
        const std::size_t row = sinks.rfind('\n', named);
        sink_index = sinks.substr(row == std::string::npos ? 0 : row + 1, named - (row == std::string::npos ? 0 : row + 1));
        ASSERT_FALSE(sink_index.empty());
        const std::string inputs = pactl("list short sink-inputs");
        EXPECT_NE(inputs.find("\t" + sink_index + "\t"), std::string::npos) << inputs;
        output_.close();
    }
}

TEST_F(NativeOutput, PlaysEveryMixingRateInMonoAndStereo) {
    for (const int mixing_rate : sound::mixing_rates)
        for (const int mode : {1, 2}) {
            SCOPED_TRACE(std::to_string(mixing_rate) + " Hz, " + std::to_string(mode) + " channel(s)");
            ASSERT_TRUE(output_.open(nullptr, mixing_rate, mode, &wake_));
            // Pieces of about a quarter of the queue at this rate.
            EXPECT_NEAR(output_.block_frames(), mixing_rate / 40, mixing_rate / 100);
            const std::vector<int16_t> silence(static_cast<std::size_t>(mixing_rate / 10) * mode);
            output_.write(silence.data(), silence.size() / mode);
            EXPECT_TRUE(wait_for_first_request());
            output_.close();
        }
}

// The queue the user sets through PulseAudio's own variable is kept, and
// the server still asks for a quarter of it at a time (libpulse by itself
// would put its own reading of the variable in place of the piece size, and
// the server then asks for 20 ms whatever the queue); the variable is left
// as it was.
TEST_F(NativeOutput, KeepsThePulseLatencySettingAndItsPieceSize) {
    struct Case {
        const char* setting;  // null: not set
        int queue_ms;
        int piece_ms;
    };
    const Case cases[] = {
        {nullptr, sound::pulse_queue_ms, sound::pulse_queue_ms / 4},
        {"200", 200, 50},
        {"40", 40, 10},
        {"12", 12, 5},  // pieces no smaller than 5 ms
        {"fast", sound::pulse_queue_ms, sound::pulse_queue_ms / 4},
        {"-40", sound::pulse_queue_ms, sound::pulse_queue_ms / 4},
        {"100ms", sound::pulse_queue_ms, sound::pulse_queue_ms / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "not set");
        if (c.setting) setenv("PULSE_LATENCY_MSEC", c.setting, 1);
        else unsetenv("PULSE_LATENCY_MSEC");
        EXPECT_EQ(sound::pulse_queue_ms_wanted(), c.queue_ms);
        ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
        // What the server granted (pa_stream_get_buffer_attr): the piece as
        // asked, the queue as asked less what the sink itself holds.
        EXPECT_NEAR(output_.block_frames(), rate * c.piece_ms / 1000, rate / 1000);
        EXPECT_LE(output_.server_queue_frames(), rate * c.queue_ms / 1000 + rate / 1000);
        EXPECT_GE(output_.server_queue_frames(), rate * c.queue_ms / 2000);
        const char* after = std::getenv("PULSE_LATENCY_MSEC");
        EXPECT_EQ(after ? std::string(after) : "unset", c.setting ? c.setting : "unset");
        output_.close();
    }
    unsetenv("PULSE_LATENCY_MSEC");
}

// The heard clock is the stream's own timing: it moves at the device's pace,
// never back, behind what the server was handed by about the queue it
// keeps; it says ahead of time when a frame will be heard; and where the
// ring ran dry and the server played silence, it waits at the last frame
// written and goes on from there once audio comes again.
TEST_F(NativeOutput, HeardClockIsTheStreamsOwnTiming) {
    ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
    const double queue = output_.server_queue_frames();
    uint64_t written = 0;
    uint64_t last_heard = 0;
    int went_back = 0;
    // Kept 150 ms ahead for `seconds`, or not written to at all.
    const auto play = [&](double seconds, bool feed) {
        const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            const uint64_t want = output_.taken() + rate * 150 / 1000;
            if (feed && want > written) {
                write_counting(written, static_cast<std::size_t>(want - written));
                written = want;
            }
            std::this_thread::sleep_for(milliseconds(3));
            const uint64_t heard = output_.heard(Clock::now());
            if (heard < last_heard) ++went_back;
            last_heard = heard;
        }
    };
    // A server that has just started may hold the stream back for a second
    // or two; the clock stands meanwhile (went_back and the pace below).
    play(0.5, true);
    ASSERT_TRUE(wait_for_first_request());
    while (output_.heard(Clock::now()) == 0) play(0.05, true);
    const Clock::time_point from = Clock::now();
    const uint64_t heard_from = output_.heard(from);
    // A tenth of a second on: when it will be heard, asked ahead.
    const Clock::time_point predicted = output_.time_heard(heard_from + rate / 10, from);
    play(1.0, true);
    const Clock::time_point to = Clock::now();
    const uint64_t heard_to = output_.heard(to);
    const double seconds = std::chrono::duration<double>(to - from).count();
    EXPECT_NEAR(static_cast<double>(heard_to - heard_from), seconds * rate, 0.005 * rate);
    EXPECT_NEAR(std::chrono::duration<double>(predicted - from).count(), 0.1, 0.005);
    const double behind = static_cast<double>(output_.taken()) - static_cast<double>(heard_to);
    EXPECT_GT(behind, 0.5 * queue);
    EXPECT_LT(behind, 1.5 * queue + output_.block_frames());

    // The ring runs dry for 0.4 s: the server plays silence, and nothing more is heard.
    play(0.4, false);
    const uint64_t dry_at = written;
    EXPECT_EQ(output_.heard(Clock::now()), dry_at);
    // Audio again: the clock goes on at once, from the frame after.
    play(0.5, true);
    const uint64_t resumed = output_.heard(Clock::now());
    EXPECT_GT(resumed, dry_at + rate / 5);
    EXPECT_LT(resumed, dry_at + rate / 2);
    EXPECT_EQ(went_back, 0);
}

TEST_F(NativeOutput, FailsSoonAfterTheServerDies) {
    ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
    write_counting(0, rate / 2);
    ASSERT_TRUE(wait_for_first_request());
    EXPECT_FALSE(output_.failed(Clock::now()));
    server_.kill_now();
    const Clock::time_point killed = Clock::now();
    while (!output_.failed(Clock::now()) && Clock::now() - killed < std::chrono::seconds(3))
        std::this_thread::sleep_for(milliseconds(5));
    // Well within the output's patience for a silent device.
    EXPECT_TRUE(output_.failed(Clock::now()));
    EXPECT_LT(Clock::now() - killed, milliseconds(1000));
    output_.close();  // returns, with the server gone
    EXPECT_FALSE(output_.is_open());
}

TEST_F(NativeOutput, DiscardDropsWhatWasNotHandedOver) {
    ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
    write_counting(0, rate / 2);
    ASSERT_TRUE(wait_for_first_request());
    const uint64_t kept = output_.discard_unplayed();
    EXPECT_LE(kept, output_.taken());
    EXPECT_LT(kept, static_cast<uint64_t>(rate / 2));
    // The server goes on asking; nothing more is handed over.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(output_.taken(), kept);
    // New audio goes on from there.
    write_counting(kept, rate / 10);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
    while (output_.taken() == kept && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GT(output_.taken(), kept);
}

}  // namespace
