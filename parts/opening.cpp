// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void opening_init() {}
void opening_run() {
    frame_ticks = 0; music_position = 0;
    run_placeholder([](uint32_t position) { return position < 11; }, 0x0841);
}
void opening_release() {}
}  // namespace

const DemoPart opening_part = {opening_init, opening_run, opening_release};
