// The 3D Studio (.3DS) scene loader: one generic chunk reader and a fixed
// table from chunk identifiers to handlers; chunks not in the table are
// skipped whole. Fills a Scene with mesh objects (vertices, faces, texture
// coordinates, face colours from material-group names), lights, cameras and
// the keyframer's node links and tracks. Little-endian throughout; every point
// read has y and z exchanged (3DS is z-up, the engine y-up).
//
// Distrusts the file: no count or length makes it read outside the chunk it is
// in or write outside an array; a face naming a vertex the object does not
// have is refused through fatal_error ("MORVIK:3DS:LOAD").
#pragma once

#include <cstdint>
#include <vector>

struct Scene;
struct SceneObject;
struct Camera;
struct Light;
template <class Value>
struct Track;
struct Vector;

// Type names by type number: 0 none, 1 "3DS".
constexpr int file_type_count = 2;
extern const char* const file_types[file_type_count];
constexpr uint8_t file_type_detect = 0;
constexpr uint8_t file_type_3ds = 1;

// Names in the file are held to this many characters; longer ones are cut.
constexpr int max_name_length = 255;

// The scene file, read whole; positions are absolute offsets into it.
struct SceneFile {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
};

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

// Loads `path` into the scene under a new element slot. Type 0 detects the
// type from the extension (fatal "MORVIK:LOADSCENE" when unknown); type 1 is
// 3DS. A path without a '/' names a data file beside the executable; any other
// path is opened as given. Error details name the path as given.
void load_scene(Scene& scene, const char* path, const char* element_name, uint8_t type,
                int32_t offset, int32_t size);

// Loads a 3DS file: element `element_name` ("[noname]" when null), then the
// chunks from `offset` up to absolute position `size` (0: the whole file),
// then rebuild_hierarchy. Fatal "MORVIK:LOAD:3DS" when the file cannot be
// opened ("Couldn't open the file") or does not start with the 3DS main chunk
// ("Not a 3DS file").
void load_3ds(Scene& scene, const char* path, const char* element_name, int32_t offset,
              int32_t size);

// Reads the chunks from the file's position up to `end`, dispatching through chunk_table.
void read_chunks(SceneFile& file, uint32_t end, LoadContext& context);
