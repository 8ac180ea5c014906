// PCX decoding of one archive entry, and indexed-to-RGB565 conversion.
//
// The whole entry is read into scratch_buffer with one read and decoded from
// there. Every byte the decoder takes is checked against the bytes actually
// read, so a short archive or a damaged entry stops the demo with the load
// error instead of decoding whatever the buffer held before.
#include "resources/pcx.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "shell/data_files.h"
#include "shell/globals.h"
#include "shell/report.h"

namespace {

constexpr uint32_t pcx_header_size = 128;
constexpr uint32_t pcx_palette_size = 768;
constexpr uint8_t pcx_run_flag = 0xC0;
constexpr uint8_t pcx_run_count_mask = 0x3F;

// The header bytes that say what kind of picture follows.
constexpr uint32_t pcx_manufacturer_at = 0, pcx_encoding_at = 2, pcx_bits_at = 3, pcx_planes_at = 65;
constexpr uint8_t pcx_manufacturer = 0x0A;  // ZSoft
constexpr uint8_t pcx_run_length_encoding = 1;

// The archive stays open until the entry is decoded; this closes it on return.
struct OpenArchive {
    std::FILE* file;
    ~OpenArchive() {
        if (file != nullptr) std::fclose(file);
    }
};

[[noreturn]] void loading_failed(const char* archive_name) {
    report_fatal("PCX", "Error loading file", archive_name);
}

// Length of the open file in bytes, or -1.
long file_length(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    return std::fseek(file, 0, SEEK_SET) == 0 ? length : -1;
}

// Reads `size` bytes at `offset` into scratch_buffer; false on any shortfall.
bool read_entry(std::FILE* file, int32_t offset, uint32_t size) {
    if (offset != 0 && std::fseek(file, offset, SEEK_SET) != 0) return false;
    return std::fread(scratch_buffer, 1, size, file) == size;
}

// An 8-bit, one-plane, run-length coded PCX: the only kind the demo reads.
// Anything else (a damaged or foreign entry, random bytes) would decode into
// garbage on screen; the rest of the header is left unexamined.
bool is_8bit_pcx(const uint8_t* header) {
    return header[pcx_manufacturer_at] == pcx_manufacturer &&
           header[pcx_encoding_at] == pcx_run_length_encoding && header[pcx_bits_at] == 8 &&
           header[pcx_planes_at] == 1;
}

// Run-length decodes exactly pixel_count pixels from data[start, size).
// Returns the position after the image data, or 0 when the data run out.
uint32_t decode_image(const uint8_t* data, uint32_t start, uint32_t size, uint8_t* pixels,
                      uint32_t pixel_count) {
    uint32_t pos = start;
    uint32_t written = 0;
    while (written < pixel_count) {
        if (pos >= size) return 0;
        const uint8_t code = data[pos++];
        if (code < pcx_run_flag) {
            pixels[written++] = code;
            continue;
        }
        if (pos >= size) return 0;
        const uint8_t value = data[pos++];
        uint32_t count = code & pcx_run_count_mask;
        if (count > pixel_count - written) count = pixel_count - written;
        std::memset(pixels + written, value, count);
        written += count;
    }
    return pos;
}

}  // namespace

void load_pcx(const char* archive_name, uint8_t* pixels, uint8_t* palette, uint32_t pixel_count,
              int32_t offset, int32_t size) {
    OpenArchive archive{std::fopen(data_file_path(archive_name).c_str(), "rb")};
    if (archive.file == nullptr) loading_failed(archive_name);
    if (size == 0) {
        const long length = file_length(archive.file);
        if (length < 0 || length > static_cast<long>(INT32_MAX)) loading_failed(archive_name);
        size = static_cast<int32_t>(length);
    }
    // Negative numbers and entries larger than the scratch buffer cannot be read.
    if (offset < 0 || size < 0 || static_cast<uint32_t>(size) > scratch_buffer_size)
        loading_failed(archive_name);
    const auto entry_size = static_cast<uint32_t>(size);
    if (!read_entry(archive.file, offset, entry_size)) loading_failed(archive_name);

    const uint32_t after_image =
        entry_size < pcx_header_size || !is_8bit_pcx(scratch_buffer)
            ? 0
            : decode_image(scratch_buffer, pcx_header_size, entry_size, pixels, pixel_count);
    if (after_image == 0) loading_failed(archive_name);

    if (palette != nullptr) {
        const uint32_t palette_start = after_image + 1;  // past the palette marker, not tested
        if (entry_size < palette_start || entry_size - palette_start < pcx_palette_size)
            loading_failed(archive_name);
        for (uint32_t i = 0; i < pcx_palette_size; ++i)
            palette[i] = scratch_buffer[palette_start + i] >> 2;
    }
}

void indexed_to_rgb565(const uint8_t* indices, uint16_t* out, const uint8_t* palette, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rgb = palette + 3 * indices[i];
        out[i] = static_cast<uint16_t>((rgb[0] / 2) << 11 | rgb[1] << 5 | rgb[2] / 2);
    }
}
