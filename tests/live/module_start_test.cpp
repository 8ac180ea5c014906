// The real-time timer and a module that starts while it runs: the periods
// start again with the module, so its rows fall on the same ticks as on the
// offline clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sound/sound_library.h"
#include "tests/live/live_timer.h"
#include "tests/sound/sound_fixture.h"

namespace {

uint32_t ticks = 0;
uint32_t first_tick_of_row_1 = 0;
sound::Playback* playing = nullptr;

void count_tick() { ticks += 1; }

void watch_row() {
    sound::PlayStatus status;
    if (first_tick_of_row_1 == 0 && playing != nullptr && sound::get_play_status(playing, &status) && status.row == 1)
        first_tick_of_row_1 = ticks;
}

// Runs heard periods on this thread, as the show's frame wait does, for `span`.
template <class Stop>
void run_periods_until(std::chrono::milliseconds span, Stop stop) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end && !stop()) sound::wait_timer(5);
}

// At 175 BPM a module tick lasts a 70 Hz period; at speed 6 row 1 starts six
// ticks into the module, so the period that hears it is the module's
// seventh. The timer's periods heard before the module started (while the
// show was busy and ran none) must not count after it: each would put the
// show a tick ahead of its music.
TEST(LiveTimer, AModuleStartingWhileTheTimerRunsHasItsRowsOnTheOfflineTicks) {
    sound_test::SongShape shape;
    shape.speed = 6;
    shape.bpm = 175;
    const sound_test::TempFile file(sound_test::build_module(shape));
    sound::Module* module = live_test::start_timer(file.path(), count_tick, watch_row);
    ASSERT_NE(module, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));

    const uint32_t before = ticks;
    playing = sound::play_module(module, 0);
    ASSERT_NE(playing, nullptr);
    run_periods_until(std::chrono::milliseconds(1000), [] { return first_tick_of_row_1 != 0; });
    ASSERT_NE(first_tick_of_row_1, 0u) << "row 1 never heard";
    EXPECT_EQ(first_tick_of_row_1 - before, 7u);

    live_test::stop_timer(module, playing);
    playing = nullptr;
}

}  // namespace
