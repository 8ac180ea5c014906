// ZANDRIK.XM read back by libopenmpt: its shape, its length, and every cue
// where the show's parts need it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "forge/cue_sheet.h"
#include "forged_song.h"

namespace {

using forged::ReadCue;
using forged::seconds_at;
using forged::song;

constexpr double tick_seconds = 1.0 / 70;  // the show's timer

std::vector<ReadCue> cues_in(int first_position, int last_position) {
    std::vector<ReadCue> found;
    for (const ReadCue& cue : song().cues)
        if (cue.position >= first_position && cue.position <= last_position) found.push_back(cue);
    return found;
}

std::set<int> values_of(const std::vector<ReadCue>& cues) {
    std::set<int> values;
    for (const ReadCue& cue : cues) values.insert(cue.value);
    return values;
}

TEST(ForgedModule, HeaderAndCountsAsPlayersReadThem) {
    const openmpt::module& player = *song().player;
    const std::vector<uint8_t>& bytes = song().bytes;
    EXPECT_EQ(player.get_metadata("type"), "xm");
    EXPECT_EQ(forged::header_word(bytes, 58), 0x0104);  // version
    EXPECT_EQ(forged::header_word(bytes, 66), 0);       // restart position
    EXPECT_EQ(forged::header_word(bytes, 74) & 1, 1);   // linear frequency table
    EXPECT_EQ(forged::header_word(bytes, 76), 6);       // speed
    EXPECT_EQ(forged::header_word(bytes, 78), 125);     // BPM
    EXPECT_GE(player.get_num_orders(), 38);
    EXPECT_LE(player.get_num_orders(), 44);
    EXPECT_EQ(player.get_num_channels(), forged::header_word(bytes, 68));
    EXPECT_EQ(player.get_num_patterns(), forged::header_word(bytes, 70));
    EXPECT_EQ(player.get_num_instruments(), forged::header_word(bytes, 72));
    const std::vector<std::string> names = player.get_instrument_names();
    for (const char* wanted : {"kick", "snare", "closed hat", "open hat", "bass", "pad", "lead", "pluck", "riser"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
}

TEST(ForgedModule, SongLengthAndLoopingForTheShow) {
    const double seconds = song().player->get_duration_seconds();
    EXPECT_GE(seconds, 4.5 * 60);
    EXPECT_LE(seconds, 6 * 60);
    // The opening fades need about 7 s per position.
    EXPECT_NEAR(seconds_at(1) - seconds_at(0), 7.68, 0.01);
}

TEST(ForgedModule, SameBytesOnEveryBuild) { EXPECT_EQ(forge_module(), song().bytes); }

// The page's workers forge the music in pieces side by side and join them.
TEST(ForgedModule, PiecesBackToBackAreTheWholeFile) {
    std::vector<uint8_t> joined;
    for (int piece = 0; piece < module_piece_count(); ++piece) {
        const std::vector<uint8_t> bytes = forge_module_piece(piece);
        ASSERT_FALSE(bytes.empty()) << "piece " << piece;
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(module_piece_count(), 1 + forged::header_word(song().bytes, 72));  // the head, then each instrument
    EXPECT_TRUE(joined == song().bytes);
}

TEST(ForgedModule, CuesReadBackExactlyAsTheCueSheetWroteThem) {
    const std::vector<ReadCue>& read = song().cues;
    const auto sheet = music::cue_sheet();
    ASSERT_EQ(read.size(), sheet.size());
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        EXPECT_EQ(read[i].position, sheet[i].position) << "cue " << i;
        EXPECT_EQ(read[i].row, sheet[i].row) << "cue " << i;
        EXPECT_EQ(read[i].value, sheet[i].value) << "cue " << i;
    }
}

// The cue channel is silent (players that do not know W may turn it into an
// arpeggio, which stays inaudible without a note), and every cue is heard:
// a drum or a lead voice starts a note on its row in another channel.
TEST(ForgedModule, CuesSitInASilentChannelOnAudibleRows) {
    const openmpt::module& player = *song().player;
    const int cue_channel = song().cues.front().channel;
    for (int position = 0; position < player.get_num_orders(); ++position) {
        const int pattern = player.get_order_pattern(position);
        for (int row = 0; row < player.get_pattern_num_rows(pattern); ++row) {
            EXPECT_EQ(player.get_pattern_row_channel_command(pattern, row, cue_channel, openmpt::module::command_note), 0)
                << "note in the cue channel at " << position << ":" << row;
        }
    }
    const std::vector<std::string> names = player.get_instrument_names();
    const std::set<std::string> audible = {"kick", "snare", "clap", "closed hat", "open hat", "crash", "lead", "pluck", "bell"};
    for (const ReadCue& cue : song().cues) {
        EXPECT_EQ(cue.channel, cue_channel);
        const int pattern = player.get_order_pattern(cue.position);
        bool heard = false;
        for (int channel = 0; channel < player.get_num_channels(); ++channel) {
            const int note = player.get_pattern_row_channel_command(pattern, cue.row, channel, openmpt::module::command_note);
            const int instrument =
                player.get_pattern_row_channel_command(pattern, cue.row, channel, openmpt::module::command_instrument);
            if (note >= 1 && note <= 120 && instrument >= 1 && audible.count(names.at(instrument - 1))) heard = true;
        }
        EXPECT_TRUE(heard) << "cue 0x" << std::hex << cue.value << std::dec << " at " << cue.position << ":" << cue.row;
    }
}

// Which values each stretch of the song may carry, as the parts read them.
TEST(ForgedModule, CueValuesFitThePartPlayingAtTheirPosition) {
    std::set<int> opening_values = {0x01};
    for (int value = 0xB0; value <= 0xB8; ++value) opening_values.insert(value);
    const std::set<int> scene_values = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
    const std::set<int> ring_values = {1, 2, 3};
    const std::set<int> light_values = {0x02, 0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2, 0xB3, 0xF0, 0xF1, 0xF2, 0xF4};
    const std::set<int> none;
    const struct {
        int first, last;
        const std::set<int>* allowed;  // null: any value
        std::set<int> required;
    } stretches[] = {
        {0, 7, &opening_values, opening_values},
        {8, 10, &opening_values, {}},
        {11, 15, &scene_values, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
        {16, 19, &ring_values, ring_values},
        {20, 24, &none, {}},  // they would stay pending and skip a picture
        {25, 26, nullptr, {}},
        {27, 35, &none, {}},
        {36, 39, &light_values, {0x02, 0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2, 0xB3, 0xF0, 0xF1, 0xF2}},
    };
    for (const auto& stretch : stretches) {
        const std::set<int> values = values_of(cues_in(stretch.first, stretch.last));
        SCOPED_TRACE(testing::Message() << "positions " << stretch.first << ".." << stretch.last);
        if (stretch.allowed != nullptr) {
            for (int value : values) EXPECT_TRUE(stretch.allowed->count(value)) << "0x" << std::hex << value;
        }
        for (int value : stretch.required) EXPECT_TRUE(values.count(value)) << "missing 0x" << std::hex << value;
    }
    EXPECT_EQ(values_of(song().cues).count(0xB9), 0u);
}

// A rectangle cue switches the opening picture to its flash view for 64 ticks;
// after the sweep of position 1 the glow and the fades must stay visible.
TEST(ForgedModule, OpeningFlashViewLeavesMostOfEachPositionToTheGlow) {
    constexpr double flash_seconds = 64 * tick_seconds;
    for (int position = 2; position <= 7; ++position) {
        const double start = seconds_at(position), end = seconds_at(position + 1);
        double covered = 0, covered_until = start;
        for (const ReadCue& cue : cues_in(0, 7)) {
            if (cue.value < 0xB0 || cue.value > 0xB8) continue;
            const double from = std::max(cue.seconds, covered_until), to = std::min(cue.seconds + flash_seconds, end);
            if (to > from) covered += to - from;
            covered_until = std::max(covered_until, to);
        }
        EXPECT_LE(covered / (end - start), 0.5) << "position " << position;
    }
}

TEST(ForgedModule, EveryBarOfTheBeatDropFlashes) {
    for (int position = 8; position <= 10; ++position)
        for (int bar = 0; bar < 4; ++bar) {
            const std::vector<ReadCue> cues = cues_in(position, position);
            const bool flashed = std::any_of(cues.begin(), cues.end(), [&](const ReadCue& cue) { return cue.row / 16 == bar; });
            EXPECT_TRUE(flashed) << position << ":" << bar * 16;
        }
}

TEST(ForgedModule, LogoZoomCompletesBeforeTheRings) {
    const std::vector<ReadCue> cues = cues_in(11, 15);
    const auto zoom = std::find_if(cues.begin(), cues.end(), [](const ReadCue& cue) { return cue.value == 0xC5; });
    ASSERT_NE(zoom, cues.end());
    EXPECT_EQ(std::count_if(cues.begin(), cues.end(), [](const ReadCue& cue) { return cue.value == 0xC5; }), 1);
    EXPECT_GE((seconds_at(16) - zoom->seconds) / tick_seconds, 255.0);
    // 0xC6 before the zoom would freeze it; after it, only as the last cue (the white hand-over).
    for (auto cue = cues.begin(); cue != cues.end(); ++cue)
        if (cue->value == 0xC6) {
            EXPECT_GT(cue - zoom, 0) << "0xC6 before 0xC5";
            EXPECT_EQ(cue + 1, cues.end()) << "0xC6 is not the last cue before the rings";
        }
    EXPECT_GT(cues.end() - zoom, 4) << "flashes on the accents after the zoom";
}

// Feedback starts on, square ring and second table off. Each state the
// toggles produce is held for several seconds, and the four looks appear:
// feedback with each table, trails alone and trails with the square ring.
TEST(ForgedModule, RingModesEachHoldForSeconds) {
    struct {
        bool feedback = true, square = false, second_table = false;
    } look;
    std::set<std::pair<bool, bool>> seen_feedback_tables, seen_trail_squares;
    double since = seconds_at(16);
    auto show = [&](double until) {
        EXPECT_GE(until - since, 3.0) << "a ring mode lasts only " << until - since << " s";
        if (look.feedback) seen_feedback_tables.insert({true, look.second_table});
        else seen_trail_squares.insert({false, look.square});
        since = until;
    };
    for (const ReadCue& cue : cues_in(16, 19)) {
        show(cue.seconds);
        if (cue.value == 1) look.feedback = !look.feedback;
        if (cue.value == 2) look.square = !look.square;
        if (cue.value == 3) look.second_table = !look.second_table;
    }
    show(seconds_at(20));
    EXPECT_EQ(seen_feedback_tables.size(), 2u);
    EXPECT_EQ(seen_trail_squares.size(), 2u);
}

TEST(ForgedModule, PictureSequenceGetsAPictureOnEveryBeat) {
    const std::vector<ReadCue> cues = cues_in(25, 26);
    EXPECT_GE(cues.size(), 10u);  // all ten pictures show
    // The first picture fades in from white before the first cue takes it away.
    ASSERT_FALSE(cues.empty());
    EXPECT_GE((cues.front().seconds - seconds_at(25)) / tick_seconds, 32.0);
    for (std::size_t i = 1; i < cues.size(); ++i)
        EXPECT_NEAR(cues[i].seconds - cues[i - 1].seconds, 0.48, 0.01) << "cue " << i;  // one beat at 125 BPM
}

// The finale arms the scroll first, then every texture, light mode and
// texture mode is chosen and held for at least a second before it changes.
TEST(ForgedModule, FinaleShowsEveryLightMode) {
    const std::vector<ReadCue> cues = cues_in(36, 39);
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.front().value, 0x02);
    EXPECT_LT(cues.front().row, 16);
    EXPECT_EQ(cues.front().position, 36);
    auto group = [](int value) { return value >= 0xF0 ? 2 : value >= 0xB0 ? 1 : value >= 0xA0 ? 0 : -1; };
    double last_change[3] = {seconds_at(36), seconds_at(36), seconds_at(36)};
    for (const ReadCue& cue : cues) {
        const int kind = group(cue.value);
        if (kind < 0) continue;
        EXPECT_GE(cue.seconds - last_change[kind], 1.0) << "0x" << std::hex << cue.value;
        last_change[kind] = cue.seconds;
    }
}

}  // namespace
