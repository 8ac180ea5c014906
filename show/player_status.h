// What the window's on-screen display says after each of the player's
// keys: the time and the show's length, the part, the song position, and
// paused, loop and volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlayerStatus {
    int64_t frame = 0;    // the frame on screen
    int64_t length = -1;  // frames of the show, -1 while not known
    int part = 0;
    uint32_t position = 0;
    bool paused = false;
    bool looping = false;
    int volume = 100;     // percent
    bool muted = false;
};

// "1:23.45": minutes, seconds and hundredths of frame `frame` at 70 frames a second.
std::string show_time(int64_t frame);

// The display's lines for `status`.
std::vector<std::string> player_status_lines(const PlayerStatus& status);

// Shows them over the window for two seconds (not with ZANDRIK_OSD=0).
void show_player_status(const PlayerStatus& status);
// Between presents (the show paused): lets the display appear and go on time.
void refresh_player_status();
