// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void pictures_init() {}
void pictures_run() {
    frame_ticks = 0;
    run_placeholder([](uint32_t position) { return position < 27; }, 0x10a2);
}
void pictures_release() {}
}  // namespace

const DemoPart pictures_part = {pictures_init, pictures_run, pictures_release};
