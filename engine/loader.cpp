// The 3DS loader: the generic chunk walk, the chunk table, and the handlers
// of the mesh section (named blocks, vertices, faces, mapping, material
// groups, lights, spotlights, cameras). The keyframer handlers live in
// keyframes.cpp.
#include "engine/loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chunk_reader.h"
#include "engine/keyframes.h"
#include "engine/load_state.h"
#include "engine/scene.h"
#include "shell/data_files.h"
#include "shell/random.h"
#include "shell/report.h"

// Indexed by file type number. load_scene compares these with an upper-cased extension, so a new
// entry must be upper case to match.
const char* const file_types[file_type_count] = {"", "3DS"};

namespace {

constexpr uint16_t chunk_mesh = 0x4100;
constexpr uint16_t chunk_light = 0x4600;
constexpr uint16_t chunk_camera = 0x4700;
constexpr uint16_t chunk_main = 0x4D4D;  // every 3DS file is one main chunk
constexpr uint32_t vertex_record_size = 12;  // three floats
constexpr uint32_t face_record_size = 8;     // three indices and the flags
constexpr float texels_per_unit = 256.0f;
constexpr float inverse_random_range = 1.0f / 32767.0f;

// Marks chunks whose contents must not be walked. A null handler would have their bytes read as
// nested chunk headers; this one reads nothing, and read_chunks then moves to the chunk's end.
void ignore_chunk(SceneFile&, uint32_t, LoadContext&) {}

// A face naming a vertex the object does not have would be read out of
// view_vertices at every frame: such a file is refused.
void check_face_indices(const SceneObject& object, const char* name) {
    for (const Face& face : object.faces) {
        // Indices count from zero, so an object with 8 vertices accepts 0 to 7. An object with no
        // faces passes even with no vertices.
        const int32_t count = object.vertex_count;
        if (face.a >= count || face.b >= count || face.c >= count)
            report_fatal("MORVIK:3DS:LOAD", "Face refers to a vertex the object does not have", name);
    }
}

// Looks at the id of the first chunk after the name to decide what to create, because the nested
// handlers write through the current_ pointers and need the record to exist first. A block
// starting with any other id creates nothing and is skipped by the caller. If the name has no zero
// byte, the position is at the end and the id read fails.
void read_named_block(SceneFile& file, uint32_t end, LoadContext& context) {
    Scene& scene = *context.scene;
    std::string name;
    read_name(file, end, name);
    uint16_t first_chunk;
    if (!read_u16(file, end, first_chunk)) return;
    // Step back over the id so that read_chunks sees the complete header of this first chunk.
    file.position -= 2;

    if (first_chunk == chunk_mesh) {
        // The number is this block's place among the mesh, light and camera blocks of the load,
        // from 0. In a file holding mesh, light, mesh, the meshes get 0 and 2, because the light
        // is counted although it is passed -1.
        const int32_t slot = make_object(scene, name.c_str(), slot_object, context.named_blocks);
        context.last_named_kind = slot_object;
        context.current_slot = slot;
        RenderSlot& made = *scene.render_slots[slot];
        made.has_parent = context.parent_kind;
        made.parent = context.parent_slot;
        SceneObject& object = *scene.objects[made.index];
        // Zero counts give read_mapping and the face check a defined vertex count even when the
        // block holds no vertex list.
        object.vertex_count = 0;
        object.face_count = 0;
        context.current_object = &object;
        read_chunks(file, end, context);
        // read_faces already drops the coordinates it has used; this drops those of a mapping list
        // that came after the faces or had no face list at all.
        object.mapping.clear();
        check_face_indices(object, name.c_str());
        init_bounds(scene, slot, nullptr);
        ++context.named_blocks;
    } else if (first_chunk == chunk_light) {
        const int32_t slot = make_object(scene, name.c_str(), slot_light, -1);
        context.last_named_kind = slot_light;
        context.current_slot = slot;
        context.current_light = scene.lights[scene.render_slots[slot]->index].get();
        // A light is a plain one until a nested 0x4610 chunk makes read_spotlight set this to 1.
        context.current_light->spot = 0;
        read_chunks(file, end, context);
        ++context.named_blocks;
    } else if (first_chunk == chunk_camera) {
        const int32_t camera = make_camera(scene, name.c_str());
        context.last_named_kind = slot_camera;
        context.current_slot = camera;
        context.current_camera = scene.cameras[camera].get();
        read_chunks(file, end, context);
        ++context.named_blocks;
    }
}

void read_vertices(SceneFile& file, uint32_t end, LoadContext& context) {
    SceneObject* object = context.current_object;
    uint16_t count;
    if (object == nullptr || !read_u16(file, end, count)) return;
    // The arrays are sized from the cut count: a count of 1000 with 24 bytes left makes 2
    // vertices.
    count = records_that_fit(file, end, count, vertex_record_size);
    object->vertex_count = count;
    object->vertices.assign(count, Vertex{{0, 0, 0}, {0, 0, 0}});
    // Kept the same length as vertices, since the face indices are checked against the one
    // vertex_count and are used on this array as well.
    object->view_vertices.assign(count, ViewVertex{0, 0, 0, 0, 0, 0});
    for (Vertex& vertex : object->vertices)
        if (!read_point(file, end, vertex.position)) return;
}

void read_mapping(SceneFile& file, uint32_t end, LoadContext& context) {
    SceneObject* object = context.current_object;
    uint16_t count;
    if (object == nullptr || !read_u16(file, end, count)) return;
    // Compared with the count read_vertices stored, after any cut, so the vertex list has to come
    // first in the file. If 100 vertices were cut to 90, a mapping list of 100 is refused.
    if (count != object->vertex_count)
        report_fatal("MORVIK:3DS:LOAD", "Number of mappingvertices not equal to number of vertices", nullptr);
    object->mapping.assign(count, MappingCoord{0, 0});
    for (MappingCoord& coord : object->mapping) {
        if (!read_float(file, end, coord.u) || !read_float(file, end, coord.v)) return;
        // The file's 0 to 1 range becomes texels of a 256-wide texture: 0.5 becomes 128.
        coord.u *= texels_per_unit;
        coord.v *= texels_per_unit;
    }
}

void read_faces(SceneFile& file, uint32_t end, LoadContext& context) {
    SceneObject* object = context.current_object;
    uint16_t count;
    if (object == nullptr || !read_u16(file, end, count)) return;
    count = records_that_fit(file, end, count, face_record_size);
    object->face_count = count;
    object->faces.assign(count, Face{});
    const std::vector<MappingCoord>& mapping = object->mapping;
    for (Face& face : object->faces) {
        uint16_t a, b, c;
        if (!read_u16(file, end, a) || !read_u16(file, end, b) || !read_u16(file, end, c) ||
            !skip_bytes(file, end, 2))
            return;
        face.a = a;
        face.b = b;
        face.c = c;
        // Faces get texture coordinates only when the mapping list came before them in the file;
        // otherwise uv keeps its initial values.
        if (!mapping.empty()) {
            const uint16_t corners[3] = {a, b, c};
            for (int i = 0; i < 3; ++i) {
                // Skipping keeps the lookup inside the array. The bad index stays in the face,
                // where check_face_indices finds it at the end of the block.
                if (corners[i] >= mapping.size()) continue;
                // Corners are stored as u, v pairs: corner 1 goes to uv[2] and uv[3].
                face.uv[2 * i] = mapping[corners[i]].u;
                face.uv[2 * i + 1] = mapping[corners[i]].v;
            }
        }
    }
    // Each face now holds its own copy of the coordinates, so the shared list is no longer needed.
    object->mapping.clear();
    read_chunks(file, end, context);  // material and smoothing groups lie inside the face list
}

// base + spread * (r * 255) / 32767 with r the show's next random value.
float material_component(float base, float spread) {
    const uint32_t drawn = zandrik::random();
    // A draw of 0 gives base and 32767 gives base + spread * 255: with base 10 and spread 0.1 the
    // result runs from 10 to 35.5.
    return base + spread * static_cast<float>(drawn * 255) * inverse_random_range;
}

void read_material_group(SceneFile& file, uint32_t end, LoadContext& context) {
    SceneObject* object = context.current_object;
    if (object == nullptr) return;
    std::string name;
    read_name(file, end, name);
    // The material is made before the face count is read, so a group that lists no faces still
    // registers its name.
    const int32_t index = make_material(*context.scene, name.c_str());
    const Material& material = *context.scene->materials[index];
    uint16_t count;
    if (!read_u16(file, end, count)) return;
    // The count is not cut to the data because no array is sized from it; a short chunk ends the
    // loop at the failed read.
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t face_index;
        if (!read_u16(file, end, face_index)) return;
        // An index outside the face list skips that entry alone. The list must already have been
        // read, which holds for groups nested in the face chunk because read_faces fills its array
        // first.
        if (face_index >= object->face_count || face_index >= object->faces.size()) continue;
        Face& face = object->faces[face_index];
        face.material = index;
        // Each accepted face takes three random values, in the order red, green, blue. Changing
        // that order or the number of draws shifts every later value of the sequence.
        face.red = material_component(material.base_red, material.spread_red);
        face.green = material_component(material.base_green, material.spread_green);
        face.blue = material_component(material.base_blue, material.spread_blue);
    }
}

void read_light(SceneFile& file, uint32_t end, LoadContext& context) {
    Light* light = context.current_light;
    if (light == nullptr || !read_point(file, end, light->position)) return;
    // Whatever follows the position is nested chunks, among them the spotlight data.
    read_chunks(file, end, context);
}

void read_spotlight(SceneFile& file, uint32_t end, LoadContext& context) {
    Light* light = context.current_light;
    if (light == nullptr || !read_point(file, end, light->target)) return;
    // Set as soon as the target is known, so a chunk that ends before hotspot or falloff still
    // makes a spotlight.
    light->spot = 1;
    if (!read_float(file, end, light->hotspot)) return;
    read_float(file, end, light->falloff);
}

void read_camera(SceneFile& file, uint32_t end, LoadContext& context) {
    Camera* camera = context.current_camera;
    if (camera == nullptr) return;
    float lens;
    if (!read_point(file, end, camera->position) || !read_point(file, end, camera->target) ||
        !read_float(file, end, camera->roll) || !read_float(file, end, lens))
        return;
    // Reached only when all eight floats were read; a shorter chunk leaves the field of view as it
    // was, though fields read before the failure are already changed. Chunks nested after the lens
    // are not walked.
    camera->fov = lens_to_fov(lens);
}

// Opens `path` as given when it holds a directory, else the data file of that name.
std::string resolve_path(const char* path) {
    if (std::strchr(path, '/') != nullptr) return path;
    return data_file_path(path);
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        if (bytes.size() + got > UINT32_MAX) break;  // positions are 32-bit
        bytes.insert(bytes.end(), block, block + got);
    }
    // The error flag has to be taken before fclose, after which the stream may not be used. An
    // empty file counts as read and is refused later by the main chunk test.
    const bool failed = std::ferror(file) != 0;  // a directory opens but cannot be read
    std::fclose(file);
    return !failed;
}

// The extension after the first '.', upper-cased, at most max_name_length long.
std::string extension_of(const char* path) {
    const char* dot = std::strchr(path, '.');
    std::string extension = dot == nullptr ? "" : dot + 1;
    if (extension.size() > static_cast<size_t>(max_name_length)) extension.resize(max_name_length);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extension;
}

}  // namespace

// Searched from the top, first match wins, so order matters only if an id appears twice. Ids not
// listed are skipped with everything inside them. Keep chunk_table_size equal to the number of
// entries: a larger size would add zero-filled entries that make id 0 a container.
const ChunkEntry chunk_table[chunk_table_size] = {
    {0x0010, nullptr},
    {0x0011, nullptr},
    {0xC23D, nullptr},
    {0x3DAA, nullptr},
    {0x4D4D, nullptr},
    {0x3D3D, nullptr},
    {0x1200, nullptr},
    {0x2100, nullptr},
    {0x4000, read_named_block},
    {0x4100, nullptr},
    {0x4110, read_vertices},
    {0x4120, read_faces},
    {0x4130, read_material_group},
    {0x4140, read_mapping},
    {0x4150, nullptr},
    {0x4160, ignore_chunk},
    {0x4600, read_light},
    {0x4610, read_spotlight},
    {0x4700, read_camera},
    {0x4F00, nullptr},
    {0x7001, nullptr},
    {0xB000, nullptr},
    {0xB002, nullptr},
    {0xB020, read_position_track},
    {0xB010, read_node_header},
    {0xB013, ignore_chunk},
    {0xB022, read_scale_track},
    {0xB029, read_hide_track},
    {0xB003, read_camera_node},
    {0xB004, read_camera_node},
    {0xB023, read_fov_track},
    {0xB024, read_roll_track},
    {0xB005, read_light_node},
    {0xB006, read_light_target_node},
    {0xB007, read_light_node},
    {0xB008, ignore_chunk},
    {0xAFFF, nullptr},
};

// Walks the chunks at one nesting level. Containers and several handlers call back into it for
// their contents, so the position and depth in the shared state must be right again whenever a
// level ends.
void read_chunks(SceneFile& file, uint32_t end, LoadContext& context) {
    end = static_cast<uint32_t>(std::min<size_t>(end, file.bytes.size()));
    // Returning without reading is enough to skip the container, since the calling level sets the
    // position to that chunk's end.
    if (context.depth >= max_chunk_depth) return;
    ++context.depth;
    while (file.position < end) {
        const uint32_t start = file.position;
        uint16_t id;
        uint32_t length;
        // The length counts from the id and includes the 6 header bytes. A length of 0 would put
        // the chunk's end at its own start and repeat the loop forever, so it ends this level, as
        // a cut-off header does.
        if (!read_u16(file, end, id) || !read_u32(file, end, length) || length == 0) break;
        // A chunk never reaches past the one that holds it.
        const uint32_t chunk_end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + length, end));
        const ChunkEntry* entry = nullptr;
        for (const ChunkEntry& candidate : chunk_table)
            if (candidate.id == id) {
                entry = &candidate;
                break;
            }
        if (entry != nullptr) {
            if (entry->handler != nullptr) entry->handler(file, chunk_end, context);
            else read_chunks(file, chunk_end, context);
        }
        // Handlers may stop early or fail midway, so the next chunk is found from the length and
        // never from where reading stopped. A length of 1 to 5 moves the position back into the
        // header, but still past start, so the loop advances.
        file.position = chunk_end;
    }
    // Every way out of the loop comes through here. A return inside it would leave the depth
    // raised and make later containers hit the limit too soon.
    --context.depth;
}

void load_scene(Scene& scene, const char* path, const char* element_name, uint8_t type,
                int32_t offset, int32_t size) {
    if (type == file_type_detect) {
        const std::string extension = extension_of(path);
        for (int i = 0; i < file_type_count; ++i)
            if (extension == file_types[i]) type = static_cast<uint8_t>(i);
        if (type == file_type_detect)
            report_fatal("MORVIK:LOADSCENE", "Could not determine filetype", path);
    }
    // A type passed in that is neither detect nor 3DS loads nothing.
    if (type == file_type_3ds) load_3ds(scene, path, element_name, offset, size);
}

void load_3ds(Scene& scene, const char* path, const char* element_name, int32_t offset,
              int32_t size) {
    // Made before any chunk is read, because each mesh block takes this slot as its parent.
    const int32_t element = make_object(scene, element_name != nullptr ? element_name : "[noname]",
                                        slot_element, -1);
    LoadContext context;
    context.scene = &scene;
    context.parent_kind = 2;
    context.parent_slot = element;
    // Block numbers restart at 0 with each load. Clearing the old ones keeps relink from hanging a
    // node under an object of an earlier load that had the same number.
    for (auto& slot : scene.render_slots)
        if (slot != nullptr) slot->node_number = -1;

    SceneFile file;
    if (!read_whole_file(resolve_path(path), file.bytes))
        report_fatal("MORVIK:LOAD:3DS", "Couldn't open the file", path);
    const uint32_t length = static_cast<uint32_t>(file.bytes.size());
    // A size of zero or less means reading to the end of the file.
    context.end = size <= 0 ? length : std::min(static_cast<uint32_t>(size), length);
    context.start = offset < 0 ? 0 : static_cast<uint32_t>(offset);
    file.position = context.start;
    // Empty, or any other kind of file, would load as an empty scene.
    uint16_t first_chunk;
    if (!read_u16(file, context.end, first_chunk) || first_chunk != chunk_main)
        report_fatal("MORVIK:LOAD:3DS", "Not a 3DS file", path);
    // The test consumed the id, so go back to let read_chunks see the whole main header.
    file.position = context.start;
    read_chunks(file, context.end, context);
    // A vertex or face list after its mesh's block still goes to that object
    // (the current one), past the check at the block's end: check them all.
    for (const auto& object : scene.objects)
        if (object != nullptr) check_face_indices(*object, scene.render_slots[object->slot]->name.c_str());
    // Comes last because both the mesh blocks and the keyframer's node headers set parent links,
    // and these are final only once all chunks are read.
    rebuild_hierarchy(scene);
}
