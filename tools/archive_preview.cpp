// PNG previews of the archive's pictures and a contact sheet of all of them.
#include "tools/archive_preview.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/video/frame_image.h"
#include "resources/archive.h"
#include "resources/pcx.h"
#include "shell/data_files.h"

namespace preview {

namespace {

// Width and height from the window fields of the PCX header at `offset`.
bool read_dimensions(int32_t offset, int& width, int& height) {
    std::FILE* file = std::fopen(data_file_path(archive_file_name).c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t header[12];
    const bool read = std::fseek(file, offset, SEEK_SET) == 0 && std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read) return false;
    // Words are stored low byte first: bytes 3F 01 give 0x3F | 0x01 << 8 = 319.
    auto word = [&](int at) { return header[at] | header[at + 1] << 8; };
    // The window's corners are inclusive, hence the plus one: 0 to 319 is 320 pixels wide. A
    // window whose corners are reversed gives zero or less and is refused below.
    width = word(8) - word(4) + 1;
    height = word(10) - word(6) + 1;
    return width > 0 && height > 0;
}

}  // namespace

std::vector<DecodedEntry> decode_archive() {
    std::vector<DecodedEntry> entries;
    for (const ArchiveEntry& row : archive_directory) {
        DecodedEntry entry;
        entry.name = row.name;
        const int32_t offset = find_file_offset(row.name);
        if (read_dimensions(offset, entry.width, entry.height)) {
            // Both buffers get their full size first, because load_pcx receives bare pointers into
            // them.
            entry.pixels.resize(static_cast<size_t>(entry.width) * entry.height);
            entry.palette.resize(768);
            load_pcx(archive_file_name, entry.pixels.data(), entry.palette.data(),
                     static_cast<uint32_t>(entry.pixels.size()), offset, row.size);
        } else {
            // A refused window may have left numbers here. Width 0 is the mark
            // write_archive_previews tests.
            entry.width = entry.height = 0;
        }
        // Failed entries are kept too, so an entry's index is its place in the directory and on
        // the contact sheet.
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<uint8_t> to_rgb(const DecodedEntry& entry) {
    std::vector<uint8_t> rgb(entry.pixels.size() * 3);
    for (size_t i = 0; i < entry.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const uint8_t six = entry.palette[3 * entry.pixels[i] + c];
            // The top two bits are repeated at the bottom so that the range is filled: 63 becomes
            // 252 | 3 = 255, 32 becomes 130 and 0 stays 0.
            rgb[3 * i + c] = static_cast<uint8_t>(six << 2 | six >> 4);
        }
    return rgb;
}

namespace {

constexpr int sheet_columns = 6;
constexpr int cell_width = 330, cell_height = 210;

// Box-filtered copy of `rgb` scaled to fit a cell, centred in it.
void place_in_cell(std::vector<uint8_t>& sheet, int sheet_width, int cell_x, int cell_y, const DecodedEntry& entry,
                   const std::vector<uint8_t>& rgb) {
    // Leaves at least 5 pixels on each side and never enlarges. A 640x400 picture gets the scale
    // 0.5 and becomes 320x200. Width and height must not be 0.
    const float scale = std::min({1.0f, (cell_width - 10.0f) / entry.width, (cell_height - 10.0f) / entry.height});
    const int w = std::max(1, static_cast<int>(entry.width * scale));
    const int h = std::max(1, static_cast<int>(entry.height * scale));
    const int x0 = cell_x + (cell_width - w) / 2, y0 = cell_y + (cell_height - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring boxes share their edges, so no source pixel is missed or counted twice:
            // at half size, x = 3 averages columns 6 and 7. A box holds at least one pixel, which
            // keeps count above 0.
            const int sx0 = x * entry.width / w, sx1 = std::max(sx0 + 1, (x + 1) * entry.width / w);
            const int sy0 = y * entry.height / h, sy1 = std::max(sy0 + 1, (y + 1) * entry.height / h);
            int sum[3] = {0, 0, 0}, count = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx, ++count)
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[(static_cast<size_t>(sy) * entry.width + sx) * 3 + c];
            for (int c = 0; c < 3; ++c)
                sheet[(static_cast<size_t>(y0 + y) * sheet_width + x0 + x) * 3 + c] = static_cast<uint8_t>(sum[c] / count);
        }
}

bool write_rgb_png(const std::string& path, int width, int height, std::vector<uint8_t> rgb, std::string& error) {
    video::RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(rgb);
    return video::write_png(path, image, false, error);
}

}  // namespace

bool write_archive_previews(const std::string& dir, std::string& error) {
    const std::vector<DecodedEntry> entries = decode_archive();
    // Rounds up, so a part-filled last row still gets its height: 13 entries need (13 + 5) / 6 = 3
    // rows.
    const int rows = (static_cast<int>(entries.size()) + sheet_columns - 1) / sheet_columns;
    const int sheet_width = sheet_columns * cell_width, sheet_height = rows * cell_height;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheet_width) * sheet_height * 3, 40);
    for (size_t i = 0; i < entries.size(); ++i) {
        const DecodedEntry& entry = entries[i];
        // The cell stays plain background, and place_in_cell is spared a division by zero.
        if (entry.width == 0) continue;
        const std::vector<uint8_t> rgb = to_rgb(entry);
        // Without a dot rfind returns npos, and substr then keeps the whole name.
        if (!write_rgb_png(dir + "/" + entry.name.substr(0, entry.name.rfind('.')) + ".png", entry.width, entry.height,
                           rgb, error))
            return false;
        // Cells fill row by row: entry 8 goes to column 2, row 1, at pixel 660, 210.
        place_in_cell(sheet, sheet_width, static_cast<int>(i % sheet_columns) * cell_width,
                      static_cast<int>(i / sheet_columns) * cell_height, entry, rgb);
    }
    return write_rgb_png(dir + "/contact.png", sheet_width, sheet_height, std::move(sheet), error);
}

}  // namespace preview
