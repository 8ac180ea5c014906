// Writes 8-bit, one-plane, version-5 PCX files: the 128-byte header, the image
// run-length coded scan line by scan line, then the 0x0C marker and the
// 768-byte palette. The fitter makes a file exactly as long as asked by coding
// runs less tightly, never by adding bytes after the palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pcx {

// An indexed picture as the forge draws it. The palette holds 6-bit
// components (0..63), the form the demo's decoder delivers.
struct Picture {
    int width = 0;   // even, as the format wants for bytes per line
    int height = 0;
    std::vector<uint8_t> pixels;       // width * height indices, row after row
    std::array<uint8_t, 768> palette{};  // red, green, blue per index, 0..63 each
};

constexpr uint32_t header_size = 128;
constexpr uint32_t palette_size = 768;
constexpr uint8_t palette_marker = 0x0C;
constexpr uint32_t overhead = header_size + 1 + palette_size;  // bytes besides the image data

// Smallest file the picture codes to.
uint32_t smallest_size(const Picture& picture);

// Largest file it codes to: every pixel a one-pixel run.
uint32_t largest_size(const Picture& picture);

// The picture coded into exactly `size` bytes, or nothing when that size lies
// outside what the coder can reach for it.
std::optional<std::vector<uint8_t>> encode_exact(const Picture& picture, uint32_t size);

// The picture in its tightest coding.
std::vector<uint8_t> encode(const Picture& picture);

// encode_exact for a forge entry: a picture that does not fit prints
// "zandrik-forge: NAME needs N bytes, M more than its S" on stderr and exits 1.
std::vector<uint8_t> encode_entry(const Picture& picture, uint32_t size, const char* name);

}  // namespace pcx
