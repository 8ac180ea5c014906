// Command line of zandrik-capture.
#pragma once

#include <string>

struct CaptureOptions {
    std::string frames_directory;  // empty: no frame files
    int every = 1;                 // write every N-th frame
    bool raw = false;              // frames as the surface's bytes instead of PNG
    std::string audio_file;        // empty: no WAV
    std::string hashes_file;       // empty: no hash list
    int frames_per_second = 70;    // display frames per second of the offline clock, 1..70
    bool help = false;
};

constexpr int max_capture_fps = 70;

// Fills `options` from argv; false with a one-line reason in `error`.
bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error);

// The usage text printed by --help and after an option error.
const char* capture_usage();
