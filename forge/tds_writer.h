// A 3D Studio (.3DS) chunk writer: a scene description in the file's own
// terms (z up, little endian, 16-bit counts) turned into the standard chunk
// tree: main 0x4D4D with its version, the editor section 0x3D3D (mesh version,
// materials, master scale, named objects with vertices, mapping, local axes,
// faces with material and smoothing groups, lights with spotlights, cameras)
// and the keyframer section 0xB000 (header, segment, current time, and object
// and light nodes with id, header, pivot and position, rotation, scale and
// hide tracks). Other 3DS readers open what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A point or direction in file coordinates (z up).
struct TdsPoint {
    float x, y, z;
};

struct TdsColour {
    uint8_t red, green, blue;
};

struct TdsFace {
    uint16_t a, b, c;
    uint16_t flags = 0x0007;  // edges AB, BC, CA visible
};

// A material group: the faces drawn with one material, named by the material.
struct TdsMaterialGroup {
    std::string material;
    std::vector<uint16_t> faces;
};

struct TdsMesh {
    std::string name;
    std::vector<TdsPoint> vertices;
    std::vector<TdsFace> faces;
    std::vector<TdsPoint> mapping;  // u, v per vertex (z unused); empty for none
    std::vector<TdsMaterialGroup> groups;
    std::vector<uint32_t> smoothing;  // one per face; empty for none
};

struct TdsMaterial {
    std::string name;
    TdsColour ambient, diffuse, specular;
};

struct TdsLight {
    std::string name;
    TdsPoint position;
    float red = 1, green = 1, blue = 1;
    bool spot = false;
    TdsPoint target = {0, 0, 0};
    float hotspot = 0, falloff = 0;  // degrees
};

struct TdsCamera {
    std::string name;
    TdsPoint position, target;
    float roll = 0;   // degrees
    float lens = 50;  // millimetres
};

struct TdsVectorKey {
    uint32_t frame;
    TdsPoint value;
};

// Keyframer node kinds by their chunk identifiers.
constexpr uint16_t tds_object_node = 0xB002;
constexpr uint16_t tds_light_node = 0xB005;
constexpr uint16_t tds_light_target_node = 0xB006;
constexpr uint16_t tds_spotlight_node = 0xB007;
constexpr uint16_t tds_no_parent = 0xFFFF;

struct TdsNode {
    uint16_t kind = tds_object_node;
    uint16_t id = 0;                  // node id; parents refer to it
    std::string name;                 // the named object the node animates
    uint16_t parent = tds_no_parent;  // id of the parent node
    TdsPoint pivot = {0, 0, 0};
    std::vector<TdsVectorKey> position;  // object nodes also get one rotation key at rest
    std::vector<TdsVectorKey> scale;
    std::vector<uint32_t> hide;          // frames at which visibility toggles
    uint16_t track_flags = 0;            // loop bits of every track of the node
};

struct TdsScene {
    std::vector<TdsMaterial> materials;
    std::vector<TdsMesh> meshes;  // written first, so mesh i is named block i
    std::vector<TdsLight> lights;
    std::vector<TdsCamera> cameras;
    std::vector<TdsNode> nodes;
    uint32_t frames = 100;  // animation length
};

// Little-endian chunk builder: begin() opens a chunk, end() closes the
// innermost one and patches its length.
class ChunkWriter {
public:
    void begin(uint16_t id);
    void end();
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void f32(float value);
    void point(const TdsPoint& value);
    void name(const std::string& text);  // zero-terminated
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

// The complete file. Counts above 65535 (vertices, faces, keys) cannot be
// stored: the forge stops with a message on stderr, exit code 1.
std::vector<uint8_t> write_3ds(const TdsScene& scene);
