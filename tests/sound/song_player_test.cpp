// The rendered song played back from any period: its audio and its periods'
// events must be those of the module playing live from its start, period by
// period, so the live output times a song's ticks and cues exactly as it
// times the module's; a start in the middle fades in and then plays the
// very samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sound/player.h"
#include "platform/sound/song_player.h"
#include "platform/sound/song_render.h"
#include "platform/sound/sound_library.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

constexpr int sample_rate = 48000;

struct Period {
    std::vector<int16_t> audio;
    sound::PeriodEvents events;
};

// Period `index`'s frames as the live backend cuts them: one period at a time.
uint64_t period_frames(uint64_t index) {
    return sound::period_end_sample(index + 1, sample_rate, sound::default_timer_rate_millihertz) -
           sound::period_end_sample(index, sample_rate, sound::default_timer_rate_millihertz);
}

Period play_period(sound::SoundSource& source, uint64_t index, int channels) {
    Period period;
    const uint64_t frames = period_frames(index);
    period.audio.resize(frames * channels);
    source.render(period.audio.data(), frames, period.events);
    return period;
}

// A song whose rows carry cues at several offsets within the periods, over
// three patterns played twice (it wraps once).
SongShape cued_song() {
    SongShape shape;
    shape.speed = 3;
    shape.bpm = 140;
    shape.orders = {0, 1, 2, 0, 1, 2};
    for (int pattern = 0; pattern < 3; ++pattern)
        for (int row = 1; row < shape.rows; row += 3)
            shape.cues.push_back({pattern, row, 1 + row % 3, static_cast<uint8_t>(pattern * 16 + row)});
    return shape;
}

class SongPlayerTest : public testing::TestWithParam<int> {};

TEST_P(SongPlayerTest, PlaysTheModulesAudioAndEventsFromAnyPeriod) {
    const int channels = GetParam();
    const TempFile file(build_module(cued_song()));
    sound::Module* module = sound::load_module(file.path());
    ASSERT_NE(module, nullptr);

    // The module live from its start, period by period: the reference.
    auto live = sound::ModulePlayer::start(*module, sample_rate, channels, true);
    ASSERT_TRUE(live);
    sound::SongRender song;
    ASSERT_TRUE(song.begin(*module, sample_rate, channels));
    while (song.render_periods(64)) {
    }
    const uint64_t periods = song.periods_ready();
    ASSERT_GT(periods, 200u);
    std::vector<Period> reference;
    for (uint64_t p = 0; p < periods; ++p) reference.push_back(play_period(*live, p, channels));
    int cued = 0;
    for (const Period& period : reference) cued += period.events.sync_count > 0;
    ASSERT_GT(cued, 20);

    const std::size_t fade = sample_rate * sound::jump_fade_ms / 1000;
    for (uint64_t first : {uint64_t{0}, uint64_t{1}, uint64_t{37}, periods / 2, periods - 3}) {
        SCOPED_TRACE(testing::Message() << "from period " << first);
        sound::SongPlayer player(song, first, first == 0 ? 0 : fade);
        std::size_t played = 0;
        for (uint64_t p = first; p < periods; ++p) {
            SCOPED_TRACE(testing::Message() << "period " << p);
            const Period got = play_period(player, p, channels);
            const Period& want = reference[p];
            ASSERT_EQ(got.events.sync_count > 0, want.events.sync_count > 0);
            if (want.events.sync_count > 0) {
                EXPECT_EQ(got.events.syncs[got.events.sync_count - 1].argument,
                          want.events.syncs[want.events.sync_count - 1].argument);
                EXPECT_EQ(got.events.first_sync_heard_by, want.events.first_sync_heard_by);
            }
            EXPECT_EQ(got.events.status.position, want.events.status.position);
            EXPECT_EQ(got.events.status.loop_count, want.events.status.loop_count);
            EXPECT_TRUE(got.events.playing);
            for (std::size_t i = 0; i < got.audio.size(); ++i, ++played) {
                const int frame = static_cast<int>(played / channels);
                if (first != 0 && static_cast<std::size_t>(frame) < fade)
                    ASSERT_LE(std::abs(got.audio[i]), std::abs(want.audio[i])) << "sample " << i;
                else
                    ASSERT_EQ(got.audio[i], want.audio[i]) << "sample " << i;
            }
        }
    }

    // Past the song's end: silence and no events.
    sound::SongPlayer past(song, periods, 0);
    const Period after = play_period(past, periods, channels);
    EXPECT_EQ(after.events.sync_count, 0);
    for (int16_t sample : after.audio) ASSERT_EQ(sample, 0);

    live.reset();
    sound::free_module(module);
}

// A fade in starts from silence and rises to the song's own level.
TEST(SongPlayer, FadesInFromSilence) {
    const TempFile file(build_module(cued_song()));
    sound::Module* module = sound::load_module(file.path());
    ASSERT_NE(module, nullptr);
    sound::SongRender song;
    ASSERT_TRUE(song.begin(*module, sample_rate, 2));
    song.render_periods(200);
    const std::size_t fade = 192;
    sound::SongPlayer player(song, 100, fade);
    std::vector<int16_t> faded(fade * 2), plain(fade * 2);
    sound::PeriodEvents events;
    player.render(faded.data(), fade, events);
    song.copy_samples(song.period_start(100), fade, plain.data());
    EXPECT_EQ(faded[0], 0);
    EXPECT_EQ(faded[1], 0);
    // The gain over the second half of the fade is at least a half.
    for (std::size_t i = fade; i < fade * 2; ++i) EXPECT_GE(std::abs(faded[i]) * 2 + 1, std::abs(plain[i])) << i;
    sound::free_module(module);
}

INSTANTIATE_TEST_SUITE_P(Channels, SongPlayerTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "mono" : "stereo"; });

}  // namespace
