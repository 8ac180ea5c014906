// The forged ZANDRIK.XM as an independent player sees it: libopenmpt loads
// the bytes, and the W commands are collected from its pattern data.
#pragma once

#include <libopenmpt/libopenmpt.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forge/forge.h"

namespace forged {

struct ReadCue {
    int position, row, channel, value;
    double seconds;  // playing time of the row from the song's start
};

struct Song {
    std::vector<uint8_t> bytes;
    std::unique_ptr<openmpt::module> player;
    std::vector<ReadCue> cues;  // in playing order
};

inline uint16_t header_word(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

// Forged once per test program; every test reads the same bytes.
inline const Song& song() {
    static const Song forged = [] {
        Song result;
        result.bytes = forge_module();
        result.player = std::make_unique<openmpt::module>(result.bytes);
        openmpt::module& player = *result.player;
        for (int position = 0; position < player.get_num_orders(); ++position) {
            const int pattern = player.get_order_pattern(position);
            for (int row = 0; row < player.get_pattern_num_rows(pattern); ++row)
                for (int channel = 0; channel < player.get_num_channels(); ++channel)
                    if (player.format_pattern_row_channel_command(pattern, row, channel,
                                                                  openmpt::module::command_effect) == "W")
                        result.cues.push_back(
                            {position, row, channel,
                             player.get_pattern_row_channel_command(pattern, row, channel,
                                                                    openmpt::module::command_parameter),
                             0.0});
        }
        for (ReadCue& cue : result.cues) cue.seconds = player.set_position_order_row(cue.position, cue.row);
        player.set_position_order_row(0, 0);
        return result;
    }();
    return forged;
}

inline double seconds_at(int position, int row = 0) { return song().player->set_position_order_row(position, row); }

}  // namespace forged
