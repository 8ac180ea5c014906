// Bounded little-endian reads for the 3DS chunk handlers.
#include "engine/chunk_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Where reading must stop: the chunk's end or the file's, whichever is first.
uint32_t limit(const SceneFile& file, uint32_t end) {
    return static_cast<uint32_t>(std::min<size_t>(end, file.bytes.size()));
}

bool fits(const SceneFile& file, uint32_t end, uint32_t count) {
    const uint32_t stop = limit(file, end);
    // The first test guards the subtraction, which would wrap in unsigned arithmetic if the
    // position were already past the stop. With stop 100 and position 98, a count of 2 passes and
    // 4 fails. Comparing against the remainder also avoids a position + count that could overflow.
    return file.position <= stop && stop - file.position >= count;
}

}  // namespace

bool read_u16(SceneFile& file, uint32_t end, uint16_t& value) {
    if (!fits(file, end, 2)) return false;
    const uint8_t* p = file.bytes.data() + file.position;
    // The low byte comes first: 0x10 then 0x41 gives 0x4110.
    value = static_cast<uint16_t>(p[0] | p[1] << 8);
    file.position += 2;
    return true;
}

bool read_u32(SceneFile& file, uint32_t end, uint32_t& value) {
    if (!fits(file, end, 4)) return false;
    const uint8_t* p = file.bytes.data() + file.position;
    // Each byte is widened to unsigned before the shift, because a promoted int of 0x80 or more
    // shifted by 24 would reach the sign bit.
    value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    file.position += 4;
    return true;
}

bool read_float(SceneFile& file, uint32_t end, float& value) {
    uint32_t bits;
    if (!read_u32(file, end, bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool read_point(SceneFile& file, uint32_t end, Vector& value) {
    // All 12 bytes are checked at once, so the three reads below cannot fail and no point is left
    // half read.
    if (!fits(file, end, 12)) return false;
    read_float(file, end, value.x);
    read_float(file, end, value.y);
    read_float(file, end, value.z);
    swap_yz(value);
    return true;
}

bool skip_bytes(SceneFile& file, uint32_t end, uint32_t count) {
    if (!fits(file, end, count)) return false;
    file.position += count;
    return true;
}

uint32_t bytes_left(const SceneFile& file, uint32_t end) {
    const uint32_t stop = limit(file, end);
    return file.position < stop ? stop - file.position : 0;
}

uint16_t records_that_fit(const SceneFile& file, uint32_t end, uint16_t count, uint32_t record_size) {
    // The division drops a partial record: 30 bytes left at 12 bytes each allow 2. The result
    // never exceeds count, so the cast loses nothing.
    return static_cast<uint16_t>(std::min<uint32_t>(count, bytes_left(file, end) / record_size));
}

bool read_name(SceneFile& file, uint32_t end, std::string& name) {
    name.clear();
    const uint32_t stop = limit(file, end);
    while (file.position < stop) {
        // The position advances for characters that are not kept too, so after an overlong name it
        // still lands just past the zero byte. Without a zero byte it ends at the stop, not where
        // it began.
        const char byte = static_cast<char>(file.bytes[file.position++]);
        if (byte == '\0') return true;
        if (name.size() < static_cast<size_t>(max_name_length)) name.push_back(byte);
    }
    return false;
}
