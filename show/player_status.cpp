// The on-screen display's text, drawn over the window by the display layer.
#include "show/player_status.h"

#include <chrono>
#include <cstdio>

#include "platform/video/overlay.h"
#include "show/controller.h"

namespace {

// Formats the player's state as text and hands it to the video overlay. show_player_status builds
// the lines afresh on each call and gives them a two-second life; refresh_player_status passes no
// text, so it changes nothing that is displayed.
constexpr auto shown_for = std::chrono::milliseconds(2000);

}  // namespace

std::string show_time(int64_t frame) {
    if (frame < 0) frame = 0;
    // Integer division drops the remainder: frame 105 gives 150 hundredths, "0:01.50", and frame 1
    // gives "0:00.01".
    const int64_t hundredths = frame * 100 / viewer::frames_per_second;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}

std::vector<std::string> player_status_lines(const PlayerStatus& status) {
    std::vector<std::string> lines;
    lines.push_back(show_time(status.frame) + " / " + (status.length >= 0 ? show_time(status.length) : "?"));
    // An index outside the table falls back to the first part, which keeps the show_parts lookup
    // in bounds.
    const int part = status.part >= 0 && status.part < viewer::part_count ? status.part : 0;
    lines.push_back(std::string(viewer::show_parts[part]->name) + " (part " + std::to_string(part + 1) + " of " +
                    std::to_string(viewer::part_count) + ")");
    lines.push_back("song position " + std::to_string(status.position));
    std::string state = status.paused ? "paused" : "playing";
    if (status.looping) state += ", loop";
    lines.push_back(state);
    // Muting hides the level but status.volume keeps it.
    lines.push_back(status.muted ? "muted" : "volume " + std::to_string(status.volume) + " %");
    return lines;
}

void show_player_status(const PlayerStatus& status) { video::show_overlay(player_status_lines(status), shown_for); }

void refresh_player_status() { video::refresh_overlay(); }
