// The 3DS chunk writer. Chunk order inside each section follows what 3D
// Studio itself writes, which is also what readers expect: a mesh's vertices,
// then mapping, local axes and faces, the face list holding its material and
// smoothing groups.
#include "forge/tds_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a scene description into the bytes of a 3DS file, built up in memory as a tree of nested
// chunks. write_3ds opens the outermost chunk and hands materials, meshes, lights, cameras and
// animation nodes to the helpers, which append to one shared ChunkWriter. A chunk's length is
// unknown while its contents are being written, so begin() leaves a gap and the matching end()
// fills it in; the calls must therefore pair up like brackets. A count or length too large for its
// field ends the process with a message instead of returning an error.
constexpr uint16_t main_chunk = 0x4D4D;
constexpr uint16_t file_version = 0x0002;
constexpr uint16_t editor = 0x3D3D;
constexpr uint16_t mesh_version = 0x3D3E;
constexpr uint16_t master_scale = 0x0100;
constexpr uint16_t material_entry = 0xAFFF;
constexpr uint16_t material_name = 0xA000;
constexpr uint16_t material_ambient = 0xA010;
constexpr uint16_t material_diffuse = 0xA020;
constexpr uint16_t material_specular = 0xA030;
constexpr uint16_t colour_float = 0x0010;
constexpr uint16_t colour_bytes = 0x0011;
constexpr uint16_t named_object = 0x4000;
constexpr uint16_t triangle_mesh = 0x4100;
constexpr uint16_t vertex_list = 0x4110;
constexpr uint16_t face_list = 0x4120;
constexpr uint16_t face_material = 0x4130;
constexpr uint16_t mapping_list = 0x4140;
constexpr uint16_t smoothing_list = 0x4150;
constexpr uint16_t local_axes = 0x4160;
constexpr uint16_t light = 0x4600;
constexpr uint16_t spotlight = 0x4610;
constexpr uint16_t camera = 0x4700;
constexpr uint16_t keyframer = 0xB000;
constexpr uint16_t keyframer_header = 0xB00A;
constexpr uint16_t frame_segment = 0xB008;
constexpr uint16_t current_time = 0xB009;
constexpr uint16_t node_header = 0xB010;
constexpr uint16_t pivot = 0xB013;
constexpr uint16_t position_track = 0xB020;
constexpr uint16_t rotation_track = 0xB021;
constexpr uint16_t scale_track = 0xB022;
constexpr uint16_t hide_track = 0xB029;
constexpr uint16_t node_id = 0xB030;

constexpr uint32_t format_version = 3;
constexpr uint16_t keyframer_revision = 5;

// Narrows a count to the 16 bits the format gives it. 65535 still passes; 65536 would wrap to 0
// and make a reader misplace everything after it, so the program exits instead. `what` and `owner`
// serve only the message.
uint16_t count16(size_t count, const char* what, const std::string& owner) {
    if (count > 0xFFFF) {
        std::fprintf(stderr, "zandrik-forge: %s has %zu %s, more than a 3DS file holds\n",
                     owner.c_str(), count, what);
        std::exit(1);
    }
    return static_cast<uint16_t>(count);
}

// The colour sits in a chunk inside the chunk that says what it is for. The inner length is 6 + 3
// = 9 bytes and the outer 6 + 9 = 15, since lengths include the 6-byte header.
void write_colour_bytes(ChunkWriter& out, uint16_t id, const TdsColour& colour) {
    out.begin(id);
    out.begin(colour_bytes);
    out.u8(colour.red);
    out.u8(colour.green);
    out.u8(colour.blue);
    out.end();
    out.end();
}

void write_material(ChunkWriter& out, const TdsMaterial& material) {
    out.begin(material_entry);
    out.begin(material_name);
    out.name(material.name);
    out.end();
    write_colour_bytes(out, material_ambient, material.ambient);
    write_colour_bytes(out, material_diffuse, material.diffuse);
    write_colour_bytes(out, material_specular, material.specular);
    out.end();
}

void write_mesh(ChunkWriter& out, const TdsMesh& mesh) {
    out.begin(named_object);
    out.name(mesh.name);
    out.begin(triangle_mesh);

    out.begin(vertex_list);
    out.u16(count16(mesh.vertices.size(), "vertices", mesh.name));
    for (const TdsPoint& p : mesh.vertices) out.point(p);
    out.end();

    if (!mesh.mapping.empty()) {
        out.begin(mapping_list);
        out.u16(count16(mesh.mapping.size(), "mapping coordinates", mesh.name));
        // Only x and y are stored; the z of a mapping point is dropped.
        for (const TdsPoint& uv : mesh.mapping) {
            out.f32(uv.x);
            out.f32(uv.y);
        }
        out.end();
    }

    out.begin(local_axes);  // identity axes at the origin
    // Three axis vectors of three floats each, then the origin.
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : axes) out.f32(f);
    out.end();

    out.begin(face_list);
    out.u16(count16(mesh.faces.size(), "faces", mesh.name));
    for (const TdsFace& face : mesh.faces) {
        out.u16(face.a);
        out.u16(face.b);
        out.u16(face.c);
        out.u16(face.flags);
    }
    // Material groups and smoothing are subchunks of the face list, so they come before its end()
    // and count towards its length. Each group lists indices into the faces just written.
    for (const TdsMaterialGroup& group : mesh.groups) {
        out.begin(face_material);
        out.name(group.material);
        out.u16(count16(group.faces.size(), "grouped faces", mesh.name));
        for (uint16_t face : group.faces) out.u16(face);
        out.end();
    }
    // This list has no count of its own: a reader takes one 32-bit mask per face from the face
    // count above, so the vector needs one entry for each face, in the same order.
    if (!mesh.smoothing.empty()) {
        out.begin(smoothing_list);
        for (uint32_t group : mesh.smoothing) out.u32(group);
        out.end();
    }
    out.end();

    out.end();
    out.end();
}

void write_light(ChunkWriter& out, const TdsLight& source) {
    out.begin(named_object);
    out.name(source.name);
    out.begin(light);
    out.point(source.position);
    out.begin(colour_float);
    out.f32(source.red);
    out.f32(source.green);
    out.f32(source.blue);
    out.end();
    // The spotlight chunk nests inside the light and is what makes it a spot; without it the light
    // is a plain point light, and target, hotspot and falloff are not written.
    if (source.spot) {
        out.begin(spotlight);
        out.point(source.target);
        out.f32(source.hotspot);
        out.f32(source.falloff);
        out.end();
    }
    out.end();
    out.end();
}

void write_camera(ChunkWriter& out, const TdsCamera& source) {
    out.begin(named_object);
    out.name(source.name);
    out.begin(camera);
    out.point(source.position);
    out.point(source.target);
    out.f32(source.roll);
    out.f32(source.lens);
    out.end();
    out.end();
}

// Flags, two unused words of 32 bits, the key count as 32 bits.
void write_track_header(ChunkWriter& out, uint16_t flags, size_t keys, const std::string& owner) {
    out.u16(flags);
    out.u32(0);
    out.u32(0);
    // The field is 32 bits wide, but count16 still holds the number of keys to 65535.
    out.u32(count16(keys, "keys", owner));
}

// Each key takes 4 + 2 + 12 = 18 bytes after a 14-byte track header, so a track with one key is 6
// + 14 + 18 = 38 bytes long.
void write_vector_track(ChunkWriter& out, uint16_t id, uint16_t flags,
                        const std::vector<TdsVectorKey>& keys, const std::string& owner) {
    out.begin(id);
    write_track_header(out, flags, keys.size(), owner);
    for (const TdsVectorKey& key : keys) {
        out.u32(key.frame);
        out.u16(0);  // no spline parameters
        out.point(key.value);
    }
    out.end();
}

// The node's kind doubles as its chunk id. Pivot, rotation, scale and hide tracks are written for
// object nodes alone; other kinds get just the id, header and position.
void write_node(ChunkWriter& out, const TdsNode& node) {
    out.begin(node.kind);
    out.begin(node_id);
    out.u16(node.id);
    out.end();
    out.begin(node_header);
    out.name(node.name);
    out.u16(0);
    out.u16(0);
    out.u16(node.parent);
    out.end();
    if (node.kind == tds_object_node) {
        out.begin(pivot);
        out.point(node.pivot);
        out.end();
    }
    std::vector<TdsVectorKey> position = node.position;
    // An empty track gets one resting key at frame 0, so the track always has a value. The node is
    // const, hence the local copy.
    if (position.empty()) position.push_back({0, {0, 0, 0}});
    write_vector_track(out, position_track, node.track_flags, position, node.name);
    if (node.kind == tds_object_node) {
        out.begin(rotation_track);  // one key at rest: angle 0 about z
        write_track_header(out, node.track_flags, 1, node.name);
        out.u32(0);
        out.u16(0);
        out.f32(0);
        out.point({0, 0, 1});
        out.end();
        std::vector<TdsVectorKey> scale = node.scale;
        // The resting scale has to be 1 on each axis; zeros would collapse the object to a point.
        if (scale.empty()) scale.push_back({0, {1, 1, 1}});
        write_vector_track(out, scale_track, node.track_flags, scale, node.name);
        if (!node.hide.empty()) {
            out.begin(hide_track);
            write_track_header(out, node.track_flags, node.hide.size(), node.name);
            // A hide key is only a frame number and an empty flags word, with no value.
            for (uint32_t frame : node.hide) {
                out.u32(frame);
                out.u16(0);
            }
            out.end();
        }
    }
    out.end();
}

void write_keyframer(ChunkWriter& out, const TdsScene& scene) {
    out.begin(keyframer);
    out.begin(keyframer_header);
    out.u16(keyframer_revision);
    out.name("");
    out.u32(scene.frames);
    out.end();
    out.begin(frame_segment);
    out.u32(0);
    out.u32(scene.frames);
    out.end();
    out.begin(current_time);
    out.u32(0);
    out.end();
    for (const TdsNode& node : scene.nodes) write_node(out, node);
    out.end();
}

}  // namespace

// Remembers where the chunk starts, so that end() can find its length field again. Offsets are
// kept rather than pointers because bytes_ may reallocate as it grows.
void ChunkWriter::begin(uint16_t id) {
    open_.push_back(bytes_.size());
    u16(id);
    u32(0);  // length, patched by end()
}

// Closes the innermost open chunk, so one must be open. The length runs from the id to the current
// end, nested chunks included, and goes in low byte first, just past the 2-byte id.
void ChunkWriter::end() {
    const size_t start = open_.back();
    open_.pop_back();
    const size_t length = bytes_.size() - start;
    if (length > 0xFFFFFFFFu) {
        std::fprintf(stderr, "zandrik-forge: a 3DS chunk grew beyond 4 GiB\n");
        std::exit(1);
    }
    for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

void ChunkWriter::u8(uint8_t value) { bytes_.push_back(value); }

void ChunkWriter::u16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

// Shifting out the low byte first gives little-endian output whatever the host's byte order; 3
// becomes 03 00 00 00.
void ChunkWriter::u32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ChunkWriter::f32(float value) {
    uint32_t bits;
    // Copies the bit pattern without converting the value; 1.0f comes out as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
}

void ChunkWriter::point(const TdsPoint& value) {
    f32(value.x);
    f32(value.y);
    f32(value.z);
}

void ChunkWriter::name(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    // The closing zero is the only mark of where the text ends, so an empty name still takes one
    // byte.
    bytes_.push_back(0);
}

std::vector<uint8_t> write_3ds(const TdsScene& scene) {
    ChunkWriter out;
    out.begin(main_chunk);
    out.begin(file_version);
    out.u32(format_version);
    out.end();

    out.begin(editor);
    out.begin(mesh_version);
    out.u32(format_version);
    out.end();
    for (const TdsMaterial& material : scene.materials) write_material(out, material);
    out.begin(master_scale);
    out.f32(1.0f);
    out.end();
    for (const TdsMesh& mesh : scene.meshes) write_mesh(out, mesh);
    for (const TdsLight& source : scene.lights) write_light(out, source);
    for (const TdsCamera& source : scene.cameras) write_camera(out, source);
    out.end();

    // The keyframer is a sibling of the editor chunk, so the editor has to be closed first.
    write_keyframer(out, scene);
    out.end();
    // The bytes are complete only now, after the outermost end() has patched the length of the
    // whole file.
    return out.bytes();
}
