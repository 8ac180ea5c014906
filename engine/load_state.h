// The state of one 3DS load and the shape of the chunk table, shared by the
// loader and its keyframer handlers. Internal to the loader.
#pragma once

#include <cstdint>

#include "engine/chunk_reader.h"

struct Scene;
struct SceneObject;
struct Camera;
struct Light;
template <class Value>
struct Track;

// State of one 3DS load, handed to every chunk handler.
struct LoadContext {
    Scene* scene = nullptr;
    uint32_t end = 0;             // reading stops once the position reaches it
    uint32_t start = 0;           // where the 3DS data begins in the file
    uint8_t parent_kind = 2;      // has_parent given to every object of this load
    int32_t parent_slot = -1;     // the load's element slot
    int32_t current_slot = -1;    // slot of the named block being read (camera: its camera index)
    uint8_t last_named_kind = 0;  // 3 object, 6 light, 4 camera
    uint16_t named_blocks = 0;    // named blocks seen holding a mesh, a light or a camera
    SceneObject* current_object = nullptr;
    Camera* current_camera = nullptr;
    Light* current_light = nullptr;
    Track<Vector>* track_target = nullptr;  // where the next position track goes
    uint8_t node_kind = 0;        // keyframer node: 4 camera, 6 light, 7 light target
    uint16_t depth = 0;           // chunk nesting; containers deeper than max_chunk_depth are skipped
};

// Real files nest chunks six or seven deep; a deeper file is bad data, and
// its inner containers are skipped rather than followed down the stack.
constexpr uint16_t max_chunk_depth = 64;

// Every handler gets the file positioned after the 6-byte chunk header and
// the chunk's end; it must not read past that end.
using ChunkHandler = void (*)(SceneFile& file, uint32_t end, LoadContext& context);

// An entry without a handler means: read its contents as further chunks.
struct ChunkEntry {
    uint16_t id;
    ChunkHandler handler;
};
constexpr int chunk_table_size = 37;
extern const ChunkEntry chunk_table[chunk_table_size];

// Reads the chunks from the file's position up to `end`, dispatching through chunk_table.
void read_chunks(SceneFile& file, uint32_t end, LoadContext& context);
