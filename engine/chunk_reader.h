// Little-endian reads from the in-memory scene file, each bounded by the end
// of the chunk being read: a read that would cross it, or the end of the
// file, fails and leaves the position where it was. Internal to the loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"

// Names in the file are held to this many characters; longer ones are cut.
constexpr int max_name_length = 255;

// The scene file, read whole; positions are absolute offsets into it.
struct SceneFile {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
};

bool read_u16(SceneFile& file, uint32_t end, uint16_t& value);
bool read_u32(SceneFile& file, uint32_t end, uint32_t& value);
bool read_float(SceneFile& file, uint32_t end, float& value);
// Three floats with y and z exchanged.
bool read_point(SceneFile& file, uint32_t end, Vector& value);
bool skip_bytes(SceneFile& file, uint32_t end, uint32_t count);
// Bytes between the position and the end of the chunk (or of the file).
uint32_t bytes_left(const SceneFile& file, uint32_t end);
// A count read from the file, cut to the records of `record_size` bytes that
// the rest of the chunk can hold: arrays are never made larger than the data.
uint16_t records_that_fit(const SceneFile& file, uint32_t end, uint16_t count, uint32_t record_size);
// Bytes up to a zero byte or the end; keeps the first max_name_length of them.
// False when the end came before the zero byte.
bool read_name(SceneFile& file, uint32_t end, std::string& name);
