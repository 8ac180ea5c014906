// Stretched captures in the Windows build: it writes no video at all (it
// ships no ffmpeg), so there is one stretch and the video writer says why.
#include "tools/capture_stretches.h"

std::vector<uint64_t> stretch_starts(uint64_t, int) { return {0}; }

std::vector<uint64_t> tapered_stretch_starts(uint64_t, int, uint64_t) { return {0}; }

int stretch_threads(int, int, int) { return 1; }

double frame_weight(const uint16_t*, const uint16_t*) { return 1; }

bool write_stretch_times(const std::string&, const std::vector<StretchTime>&, std::string&) { return true; }

StretchedVideo::~StretchedVideo() = default;

bool StretchedVideo::start(const VideoSettings& settings, const std::vector<uint64_t>&, int, std::string& error) {
    VideoEncoder single;
    return single.start(settings, error);
}

bool StretchedVideo::add_frame(const uint16_t*, const int16_t*, std::size_t, std::string& error) {
    error = "no video is being written";
    return false;
}

uint64_t StretchedVideo::frames_encoded() { return 0; }

bool StretchedVideo::finish(std::string&, const std::function<void()>&) { return true; }

void StretchedVideo::abort() {}

void StretchedVideo::kill_from_signal() {}
