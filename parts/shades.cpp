// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void shades_init() {}
void shades_run() {
    frame_ticks = 0;
    run_placeholder([](uint32_t position) { return position < 31; }, 0x18c3);
}
void shades_release() {}
}  // namespace

const DemoPart shades_part = {shades_init, shades_run, shades_release};
