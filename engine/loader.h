// The 3D Studio (.3DS) scene loader: one generic chunk reader and a fixed
// table from chunk identifiers to handlers; chunks not in the table are
// skipped whole. Fills a Scene with mesh objects (vertices, faces, texture
// coordinates, face colours from material-group names), lights, cameras and
// the keyframer's node links and tracks. Little-endian throughout; every point
// read has y and z exchanged (3DS is z-up, the engine y-up).
//
// Distrusts the file: no count or length makes it read outside the chunk it is
// in or write outside an array; a face naming a vertex the object does not
// have is refused through report_fatal ("MORVIK:3DS:LOAD").
#pragma once

#include <cstdint>

struct Scene;

// Type names by type number: 0 none, 1 "3DS".
constexpr int file_type_count = 2;
extern const char* const file_types[file_type_count];
constexpr uint8_t file_type_detect = 0;
constexpr uint8_t file_type_3ds = 1;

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
