// What the window's on-screen display says.
#include <gtest/gtest.h>

#include "show/player_status.h"

namespace {

TEST(PlayerStatus, TimesInMinutesSecondsAndHundredths) {
    // At 70 frames a second the hundredths are cut, not rounded: frame 69 is 98.57 hundredths and
    // reads 0:00.98. A negative frame reads as zero.
    const struct {
        int64_t frame;
        const char* text;
    } cases[] = {
        {0, "0:00.00"}, {-5, "0:00.00"}, {1, "0:00.01"}, {69, "0:00.98"}, {70, "0:01.00"},
        {4200, "1:00.00"}, {20833, "4:57.61"}, {42000, "10:00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(show_time(c.frame), c.text) << c.frame;
}

TEST(PlayerStatus, LinesSayTimePartPositionStateAndVolume) {
    PlayerStatus status;
    status.frame = 6300;
    status.length = 20833;
    // Parts count from 0 here but from 1 in the text, so 5 reads "part 6 of 7".
    status.part = 5;
    status.position = 12;
    status.paused = true;
    status.looping = true;
    status.volume = 70;
    const std::vector<std::string> expected = {"1:30.00 / 4:57.61", "fog (part 6 of 7)", "song position 12",
                                               "paused, loop", "volume 70 %"};
    EXPECT_EQ(player_status_lines(status), expected);

    // A length of -1 shows as "?"; frame, position and volume keep their values from above.
    status.length = -1;
    status.paused = false;
    status.looping = false;
    // Volume is still 70, yet "muted" replaces the percentage.
    status.muted = true;
    status.part = 0;
    const std::vector<std::string> playing = {"1:30.00 / ?", "opening (part 1 of 7)", "song position 12", "playing",
                                              "muted"};
    EXPECT_EQ(player_status_lines(status), playing);
}

}  // namespace
