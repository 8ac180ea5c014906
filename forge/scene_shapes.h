// Shapes for the forged scene, built in the engine's axes (y up) and turned
// into 3DS meshes (z up) at the end: a crystal ball, crystal shards, segmented
// pillars and small gems. All jitter comes from a local generator seeded per
// shape, so the scene is the same on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/portable_math.h"
#include "forge/tds_writer.h"

namespace scene_forge {

constexpr float pi = 3.14159265358979f;

// Sine and cosine of a float angle, the portable ones: the C library's sinf
// and cosf differ in the last bit between machines (glibc picks an FMA
// variant at run time) and in the browser's C library, and the scene file's
// bytes would differ with them.
inline float sine(float angle) { return portable::sin(angle); }
inline float cosine(float angle) { return portable::cos(angle); }

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 normalised(V3 v);
V3 cross(V3 a, V3 b);
float dot(V3 a, V3 b);

// A small deterministic generator for shape jitter (not the show's random()).
class Jitter {
public:
    explicit Jitter(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float unit();                   // 0 .. 1
    float range(float low, float high);

private:
    uint32_t state_;
};

// A mesh under construction in engine axes; every face in one material group.
// No mapping coordinates: the scene's faces are flat-coloured.
struct ShapeMesh {
    std::vector<V3> vertices;
    std::vector<TdsFace> faces;

    uint16_t add_vertex(V3 p);
    void add_face(uint16_t a, uint16_t b, uint16_t c) { faces.push_back({a, b, c}); }
    void append(const ShapeMesh& other);
};

// An orthonormal frame: the shape's long axis and two axes across it.
struct Frame {
    V3 origin, along, side, up;
};
Frame frame_towards(V3 origin, V3 direction, float twist_degrees);

// Geodesic ball of `subdivisions` levels (20 * 4^n faces) whose vertices are
// pushed in and out by up to `roughness` of the radius.
ShapeMesh crystal_ball(float radius, int subdivisions, float roughness, uint32_t seed);

// A crystal: a `sides`-sided prism of `length` along frame.along, with a
// pointed tip at the far end and a short point at the base.
ShapeMesh crystal_shard(const Frame& frame, int sides, float length, float width, uint32_t seed);

// A vertical prism from y = bottom to y = top in `segments` bands, each band
// twisted and bulged a little so the faces catch different angles.
ShapeMesh pillar(V3 base, int sides, float bottom, float top, float width, int segments,
                 uint32_t seed);

// An octahedron-like gem with slightly uneven points.
ShapeMesh gem(V3 centre, float size, uint32_t seed);

// The 3DS mesh of `shape`: y and z exchanged back to the file's z-up axes,
// all faces in the group of `material`.
TdsMesh to_tds_mesh(const std::string& name, const ShapeMesh& shape, const std::string& material);

}  // namespace scene_forge
