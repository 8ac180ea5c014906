// PNG previews of the archive's pictures, decoded with the demo's own loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

// One archive entry decoded with load_pcx: its size from the PCX header,
// indices and 6-bit palette.
struct DecodedEntry {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // 768 bytes, 0..63
};

// Decodes every entry of "zandrik.dat" beside the executable. An entry whose
// header cannot be read gets width and height 0 and no pixels.
std::vector<DecodedEntry> decode_archive();

// The entry in 8-bit RGB, each 6-bit component widened to 0..255.
std::vector<uint8_t> to_rgb(const DecodedEntry& entry);

// Writes DIR/NAME.png for every entry and DIR/contact.png with all of them
// side by side; false with "path: reason" in `error` when a file cannot be written.
bool write_archive_previews(const std::string& dir, std::string& error);

}  // namespace preview
