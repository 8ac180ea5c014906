// Inside the display layer: where key events and finished frames go. The
// hook and the sink are set through ptc.h; the backends deliver to them.
#pragma once

#include <cstdint>

#include "platform/video/ptc.h"

namespace video {

void deliver_key(uint8_t scan_code);         // to the key hook, if one is set
void deliver_player_key(PlayerKey key, int digit);  // to the player key hook, if one is set
void deliver_frame(const uint16_t* pixels);  // to the frame sink, if one is set

}  // namespace video
