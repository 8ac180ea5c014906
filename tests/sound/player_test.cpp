// The player core: how far into a period its first synchronised row had
// begun, which the live timer uses to show a cue's reaction on the beat.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/player.h"
#include "platform/sound/sound_library.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

// Every row of the first two patterns carries a cue.
SongShape cued_everywhere(int speed, int bpm) {
    SongShape shape;
    shape.speed = speed;
    shape.bpm = bpm;
    for (int pattern = 0; pattern < 2; ++pattern)
        for (int row = 0; row < shape.rows; ++row) shape.cues.push_back({pattern, row, 1, static_cast<uint8_t>(row)});
    return shape;
}

TEST(ModulePlayer, SaysWithinOnePieceWhereAPeriodsFirstCueRowBegan) {
    struct Case {
        const char* name;
        SongShape shape;
        int sample_rate;
    };
    // Rows of 0.12 s fall at every offset within the 70 Hz periods over the
    // two patterns; rows of 10 ms put two rows in some periods.
    const Case cases[] = {
        {"rows of 0.12 s at 44100 Hz", cued_everywhere(6, 125), 44100},
        {"rows of 0.12 s at 48000 Hz", cued_everywhere(6, 125), 48000},
        {"two rows in one period", cued_everywhere(1, 250), 48000},
    };
    constexpr uint32_t longest_piece = 128;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(build_module(c.shape));
        sound::Module* module = sound::load_module(file.path());
        ASSERT_NE(module, nullptr);
        auto player = sound::ModulePlayer::start(*module, c.sample_rate, 2, false);
        ASSERT_TRUE(player);
        const SongModel model{c.shape, c.sample_rate};
        const uint64_t cued_rows = 2 * static_cast<uint64_t>(c.shape.rows);

        std::vector<int16_t> audio;
        int periods_with_cues = 0;
        uint64_t start = 0;
        for (uint64_t period = 1; start < cued_rows * model.samples_per_row(); ++period) {
            const uint64_t end = sound::period_end_sample(period, c.sample_rate, sound::default_timer_rate_millihertz);
            sound::PeriodEvents events;
            events.start_sample = start;
            audio.resize((end - start) * 2);
            player->render(audio.data(), end - start, events);
            EXPECT_EQ(events.frames_rendered, end - start);

            // The first row whose first sample lies in the period.
            const uint64_t row = (start + model.samples_per_row() - 1) / model.samples_per_row();
            const uint64_t row_start = row * model.samples_per_row();
            if (row < cued_rows && row_start < end) {
                SCOPED_TRACE(testing::Message() << "period " << period << ", row " << row);
                ASSERT_GT(events.sync_count, 0);
                const uint64_t offset = row_start - start;
                EXPECT_GT(events.first_sync_heard_by, offset);
                EXPECT_LE(events.first_sync_heard_by, offset + longest_piece);
                ++periods_with_cues;
            } else {
                EXPECT_EQ(events.sync_count, 0) << "period " << period;
            }
            start = end;
        }
        EXPECT_GE(periods_with_cues, c.shape.speed == 1 ? 16 : 32);
        player.reset();
        sound::free_module(module);
    }
}

}  // namespace
