// Standard error muted by a descriptor swap onto the NUL device.
#include "platform/console/library_noise.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace console {

LibraryNoiseMuted::LibraryNoiseMuted() {
    std::fflush(stderr);
    const int quiet = _open("NUL", _O_WRONLY);
    if (quiet < 0) return;
    saved_ = _dup(_fileno(stderr));
    if (saved_ >= 0) _dup2(quiet, _fileno(stderr));
    _close(quiet);
}

LibraryNoiseMuted::~LibraryNoiseMuted() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    _dup2(saved_, _fileno(stderr));
    _close(saved_);
}

}  // namespace console
