// PCX decoding of archive entries into palette indices and a 6-bit palette,
// and the plain indexed-to-RGB565 conversion.
#pragma once

#include <cstdint>

// Reads the entry of `size` bytes at `offset` of the archive file
// `archive_name` (found beside the executable) into scratch_buffer and decodes
// exactly `pixel_count` run-length coded pixels into `pixels`. When `palette`
// is not null, the 768 bytes after the palette marker that follows the image
// data are stored into it divided by 4 (6 bits per component); a null palette
// leaves the caller's memory alone. A size of 0 means the whole archive.
// Of the 128-byte header only the format bytes are examined: the entry must
// be an 8-bit, one-plane, run-length coded PCX (whose lines, unchecked, must
// be as wide as the picture).
// An archive that cannot be opened, is shorter than offset + size, whose
// entry is not such a PCX, or whose image data or palette would run past the
// entry's bytes ends the demo with report_fatal("PCX", "Error loading file", archive_name).
void load_pcx(const char* archive_name, uint8_t* pixels, uint8_t* palette, uint32_t pixel_count,
              int32_t offset, int32_t size);

// out[i] = (red / 2) << 11 | green << 5 | blue / 2 of the palette entry of indices[i].
void indexed_to_rgb565(const uint8_t* indices, uint16_t* out, const uint8_t* palette, uint32_t count);
