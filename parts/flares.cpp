// Placeholder until the part is drawn.
#include "parts/parts.h"
#include "parts/placeholder.h"
#include "shell/globals.h"

namespace {
void flares_init() {}
void flares_run() {
    
    run_placeholder([](uint32_t position) { return position < 25; }, 0x1082);
}
void flares_release() {}
}  // namespace

const DemoPart flares_part = {flares_init, flares_run, flares_release};
