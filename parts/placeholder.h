// A stand-in frame loop for a part not drawn yet: a dark frame every tick
// until the part's end condition, so the show keeps the music's timing.
#pragma once

#include <cstdint>

void run_placeholder(bool (*keep_running)(uint32_t position), uint16_t colour);
