// Standard error muted by a descriptor swap.
#include "platform/console/library_noise.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace console {

LibraryNoiseMuted::LibraryNoiseMuted() {
    std::fflush(stderr);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return;
    // The copy is numbered 3 or higher, clear of the standard descriptors; without it stderr stays
    // as it is, since nothing could bring it back.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(quiet, STDERR_FILENO);
    close(quiet);
}

LibraryNoiseMuted::~LibraryNoiseMuted() {
    if (saved_ < 0) return;
    // Anything still buffered goes to /dev/null before the saved descriptor returns.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace console
