// The capture's file writers: frame pictures, the WAV and the hash list.
#include "tools/capture_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/video/frame_image.h"

namespace {

// Reads errno at the moment it is built, so call it straight after the failing call, before
// another library call can change the value.
std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

// Writes the low byte first, whatever the byte order of the machine; bits above the 16th are
// dropped by the casts. put_u32 builds on this: 0x12345678 goes out as 78 56 34 12.
void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

constexpr std::size_t wav_header_bytes = 44;
// The RIFF size field holds the data bytes plus 36 and has 32 bits, so the data may reach
// 4294967295 - 36 = 4294967259 bytes.
constexpr uint64_t max_wav_data_bytes = 0xFFFFFFFFull - (wav_header_bytes - 8);

// Has the same 44-byte length for any data size. That lets finish write the final header over the
// one open wrote without moving the samples behind it.
std::vector<uint8_t> wav_header(int sample_rate, int channels, uint32_t data_bytes) {
    // Bytes of one sample for every channel together: stereo gives 4, so 44100 Hz makes 176400
    // bytes per second.
    const uint32_t block = static_cast<uint32_t>(channels) * 2;
    std::vector<uint8_t> h;
    h.reserve(wav_header_bytes);
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put_u32(h, static_cast<uint32_t>(wav_header_bytes - 8) + data_bytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(h, 16);  // size of the PCM format record
    put_u16(h, 1);   // PCM
    put_u16(h, static_cast<uint32_t>(channels));
    put_u32(h, static_cast<uint32_t>(sample_rate));
    put_u32(h, static_cast<uint32_t>(sample_rate) * block);  // bytes per second
    put_u16(h, block);
    put_u16(h, 16);  // bits per sample
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put_u32(h, data_bytes);
    return h;
}

}  // namespace

bool write_raw_frame(const std::string& path, const uint16_t* pixels, std::string& error) {
    uint8_t bytes[capture_frame_bytes];
    for (int i = 0; i < capture_width * capture_height; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(pixels[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = reason(path);
        return false;
    }
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    // fclose may change errno, so the value left by fwrite is kept first. The file is closed even
    // after a short write.
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    // A failed write is the earlier cause and wins; if only the close failed, errno still holds
    // its reason.
    if (!written) errno = write_errno;
    error = reason(path);
    return false;
}

bool write_png_frame(const std::string& path, const uint16_t* pixels, std::string& error) {
    video::RgbImage image(capture_width, capture_height);
    // The target rectangle is as large as the source, so no pixel is enlarged or dropped.
    draw_scaled(pixels, capture_width, capture_height, image, {0, 0, capture_width, capture_height});
    return video::write_png(path, image, true, error);
}

// Closes a file that is still open, but a failure is lost here. Call finish yourself to learn
// whether the file is complete.
WavWriter::~WavWriter() {
    std::string ignored;
    finish(ignored);
}

bool WavWriter::open(const std::string& path, int sample_rate, int channels, std::string& error) {
    path_ = path;
    channels_ = channels;
    data_bytes_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = reason(path);
        return false;
    }
    // The data size is not known yet; this header with size 0 holds the place, so that samples
    // start at byte 44.
    const std::vector<uint8_t> header = wav_header(sample_rate, channels, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error = reason(path);
        return false;
    }
    sample_rate_ = sample_rate;
    return true;
}

// Succeeds without doing anything when no file is open.
bool WavWriter::append(const int16_t* samples, std::size_t frames, std::string& error) {
    if (file_ == nullptr) return true;
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    // Checked before anything is written, and in 64 bits, so the total always fits the header's
    // 32-bit size fields when finish narrows it.
    if (data_bytes_ + count * 2 > max_wav_data_bytes) {
        error = path_ + ": more audio than a WAV file can hold";
        return false;
    }
    std::vector<uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(value);
        bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error = reason(path_);
        return false;
    }
    data_bytes_ += bytes.size();
    return true;
}

bool WavWriter::finish(std::string& error) {
    if (file_ == nullptr) return true;
    const std::vector<uint8_t> header =
        wav_header(sample_rate_, channels_, static_cast<uint32_t>(data_bytes_));
    // The steps stop at the first failure, so the header is never written at a wrong place after a
    // failed seek.
    bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    if (!ok) error = reason(path_);
    // Closes in every case. The reason was taken above, before fclose could change errno, and a
    // failed close does not replace an earlier error.
    if (std::fclose(file_) != 0 && ok) {
        error = reason(path_);
        ok = false;
    }
    // Makes a second call harmless, such as the one from the destructor after an explicit finish.
    file_ = nullptr;
    return ok;
}
