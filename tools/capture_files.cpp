#include "tools/capture_files.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void rgb888_row(const uint16_t* pixels, uint8_t* out) {
    for (int x = 0; x < capture_width; ++x) {
        const uint16_t p = pixels[x];
        const uint8_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        out[3 * x + 0] = static_cast<uint8_t>(r << 3 | r >> 2);
        out[3 * x + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        out[3 * x + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
}

struct PngError {
    char message[256] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

constexpr std::size_t wav_header_bytes = 44;
constexpr uint64_t max_wav_data_bytes = 0xFFFFFFFFull - (wav_header_bytes - 8);

std::vector<uint8_t> wav_header(int sample_rate, int channels, uint32_t data_bytes) {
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

uint64_t frame_hash(const uint16_t* pixels) {
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a 64-bit offset basis
    constexpr uint64_t prime = 0x100000001b3ull;
    for (int i = 0; i < capture_width * capture_height; ++i) {
        hash = (hash ^ (pixels[i] & 0xFF)) * prime;
        hash = (hash ^ (pixels[i] >> 8)) * prime;
    }
    return hash;
}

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
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    if (!written) errno = write_errno;
    error = reason(path);
    return false;
}

bool write_png_frame(const std::string& path, const uint16_t* pixels, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = reason(path);
        return false;
    }
    PngError png_error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error,
                                              on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = path + ": out of memory for the PNG encoder";
        return false;
    }
    std::vector<uint8_t> row(3 * capture_width);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = path + ": " + (png_error.message[0] ? png_error.message : "PNG write failed");
        return false;
    }
    png_init_io(png, file);
    // Fast settings: a capture writes tens of thousands of frames.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, capture_width, capture_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < capture_height; ++y) {
        rgb888_row(pixels + y * capture_width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = reason(path);
        return false;
    }
    return true;
}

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
    const std::vector<uint8_t> header = wav_header(sample_rate, channels, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error = reason(path);
        return false;
    }
    sample_rate_ = sample_rate;
    return true;
}

bool WavWriter::append(const int16_t* samples, std::size_t frames, std::string& error) {
    if (file_ == nullptr) return true;
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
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
    bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    if (!ok) error = reason(path_);
    if (std::fclose(file_) != 0 && ok) {
        error = reason(path_);
        ok = false;
    }
    file_ = nullptr;
    return ok;
}
