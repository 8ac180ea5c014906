// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void fog_init() {}
void fog_run() {
    frame_ticks = 0; sync_flag = 0;
    run_placeholder([](uint32_t position) { return position < 36; }, 0x18e3);
}
void fog_release() {}
}  // namespace

const DemoPart fog_part = {fog_init, fog_run, fog_release};
