// zandrik-forge-web: the forge for the page's workers. The workers take jobs
// from the page one at a time (the music, the scene, or one picture of the
// archive), call zf_forge and post the bytes back, so the data is forged side
// by side and off the page's own thread while the show's program downloads
// and compiles; the page puts the archive's pictures back to back.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "forge/forge.h"

namespace {

std::vector<uint8_t> forged;

}  // namespace

extern "C" {

// Forges job `job` (-1 ZANDRIK.XM, -2 ZANDRIK.3DS, 0 and up that entry of
// zandrik.dat) and returns its bytes, valid until the next call; zf_size
// gives their count. Null for any other number.
EMSCRIPTEN_KEEPALIVE const uint8_t* zf_forge(int job) {
    if (job == -1) {
        forged = forge_module();
    } else if (job == -2) {
        forged = forge_scene();
    } else if (job >= 0 && job < archive_picture_count()) {
        forged = forge_archive_entry(job);
    } else {
        forged.clear();
        return nullptr;
    }
    return forged.data();
}

// The archive's entry count: the jobs 0 to zf_pictures() - 1.
EMSCRIPTEN_KEEPALIVE int zf_pictures() { return archive_picture_count(); }

EMSCRIPTEN_KEEPALIVE double zf_size() { return static_cast<double>(forged.size()); }

}  // extern "C"
