// The files zandrik-capture writes: frame pictures (PNG or raw RGB565), the
// WAV of the music and the per-frame hash list. Every writer reports a failure
// as false with "path: reason" in `error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/video/frame_hash.h"

constexpr int capture_width = 320;
constexpr int capture_height = 200;
constexpr std::size_t capture_frame_bytes = capture_width * capture_height * 2;  // 128000

// The frame as an 8-bit RGB PNG (each channel widened to 8 bits by repeating its top bits).
bool write_png_frame(const std::string& path, const uint16_t* pixels, std::string& error);

// The frame's 128000 bytes, little-endian RGB565, as they are.
bool write_raw_frame(const std::string& path, const uint16_t* pixels, std::string& error);

// A 16-bit PCM WAV file written as the audio comes; the header's sizes are
// filled in by finish.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sample_rate, int channels, std::string& error);
    bool append(const int16_t* samples, std::size_t frames, std::string& error);  // interleaved
    bool finish(std::string& error);  // patches the header and closes; true when not open
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int sample_rate_ = 0;
    int channels_ = 2;
    uint64_t data_bytes_ = 0;
};
