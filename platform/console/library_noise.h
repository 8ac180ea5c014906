// Keeps what the libraries under SDL write on standard error while they
// probe for devices (ALSA's "cannot find card", Wayland's XDG_RUNTIME_DIR
// line) off the user's terminal; the demo says in one line of its own what
// it found.
#pragma once

namespace console {

// Standard error goes to /dev/null for the life of this object and comes back after.
class LibraryNoiseMuted {
public:
    LibraryNoiseMuted();
    ~LibraryNoiseMuted();
    LibraryNoiseMuted(const LibraryNoiseMuted&) = delete;
    LibraryNoiseMuted& operator=(const LibraryNoiseMuted&) = delete;

private:
    int saved_ = -1;
};

}  // namespace console
