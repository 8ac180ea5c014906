// zandrik-forge-web: the forge for the page's workers. The workers take jobs
// from the page one at a time (the pictures, the music, the scene), call
// zf_forge and post the bytes back, so the data is forged side by side and
// off the page's own thread while the show's program downloads and compiles.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "forge/forge.h"

namespace {

std::vector<uint8_t> forged;

}  // namespace

extern "C" {

// Forges file `which` (0 zandrik.dat, 1 ZANDRIK.XM, 2 ZANDRIK.3DS) and returns
// its bytes, valid until the next call; zf_size gives their count. Null for
// any other number.
EMSCRIPTEN_KEEPALIVE const uint8_t* zf_forge(int which) {
    switch (which) {
        case 0: forged = forge_archive(); break;
        case 1: forged = forge_module(); break;
        case 2: forged = forge_scene(); break;
        default: forged.clear(); return nullptr;
    }
    return forged.data();
}

EMSCRIPTEN_KEEPALIVE double zf_size() { return static_cast<double>(forged.size()); }

}  // extern "C"
