// Settings of the offline sound backend, made before the show starts. The
// offline clock has no thread: each sound::wait_timer advances display time
// by one frame (1/fps s) and renders exactly the audio up to it, firing the
// timer and synchronisation callbacks at their sample-exact times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sound {

struct OfflineSettings {
    int frames_per_second = 70;    // display frames per second, 1 to 70
    int sample_rate = 48000;
    // Receives each block of rendered audio, interleaved stereo 16-bit; may be empty.
    std::function<void(const int16_t* samples, std::size_t frames)> audio_sink;
};

void set_offline_settings(const OfflineSettings& settings);
const OfflineSettings& offline_settings();

}  // namespace sound
