// The heard clock of an SDL device (SDL's dummy driver here): the steady
// clock from the first piece the device took, standing where the device
// played silence for want of audio; and once the output follows the system
// clock (the device failed or was dropped), the steady clock going on from
// what was heard, however the device that is still open goes on taking
// pieces of silence.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sound/audio_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int rate = 44100;
constexpr int channels = 2;

class SdlOutputClock : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    void TearDown() override {
        output_.close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::condition_variable wake_;
    sound::AudioOutput output_;
};

TEST_F(SdlOutputClock, SteadyClockGoesOnWhileADroppedDeviceStillTakesSilence) {
    ASSERT_TRUE(output_.open(nullptr, rate, channels, &wake_));
    // 50 ms of audio, then the device runs dry and plays silence.
    const std::size_t written = rate / 20;
    const std::vector<int16_t> audio(written * channels, 1000);
    output_.write(audio.data(), written);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
    while (output_.taken() < written && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(output_.taken(), written) << "the device took too little";
    std::this_thread::sleep_for(milliseconds(150));

    // What the device played as silence is no part of the stream.
    const Clock::time_point dropped = Clock::now();
    const uint64_t heard = output_.heard(dropped);
    EXPECT_LE(heard, written);
    EXPECT_GE(heard, written - static_cast<uint64_t>(output_.block_frames()));

    output_.follow_system_clock(dropped, rate);
    // The device goes on taking pieces (silence) while the clock runs.
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_FALSE(output_.failed(Clock::now())) << "the dummy device stopped taking pieces";
    for (const int ms : {0, 100, 300, 1000, 5000}) {
        SCOPED_TRACE(ms);
        const Clock::time_point at = dropped + milliseconds(ms);
        const uint64_t frames = static_cast<uint64_t>(rate) * ms / 1000;
        EXPECT_EQ(output_.heard(at), heard + frames);
        const auto when = output_.time_heard(heard + frames + rate / 1000, dropped);
        const double after_ms = std::chrono::duration<double, std::milli>(when - at).count();
        EXPECT_NEAR(after_ms, 1.0, 0.01);
    }
}

}  // namespace
