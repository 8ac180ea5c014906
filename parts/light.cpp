// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void light_init() {}
void light_run() {
    frame_ticks = 0;
    run_placeholder([](uint32_t position) { return position > 2; }, 0x2104);
}
void light_release() {}
}  // namespace

const DemoPart light_part = {light_init, light_run, light_release};
