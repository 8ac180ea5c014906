// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void scene3d_init() {}
void scene3d_run() {
    frame_ticks = 1;
    run_placeholder([](uint32_t position) { return position < 16; }, 0x0862);
}
void scene3d_release() {}
}  // namespace

const DemoPart scene3d_part = {scene3d_init, scene3d_run, scene3d_release};
