// Shape builders for the forged scene.
#include "forge/scene_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace scene_forge {

namespace {


float radians(float degrees) { return degrees * pi / 180.0f; }

// The point at `angle` round `radius` in the plane of frame.side and frame.up, `height` along.
V3 ring_point(const Frame& frame, float height, float angle, float radius) {
    return frame.origin + frame.along * height + frame.side * (cosine(angle) * radius) +
           frame.up * (sine(angle) * radius);
}

}  // namespace

// A zero vector has no direction, so it gives the y axis instead of dividing by zero. Callers can
// count on a vector of unit length, up to rounding.
V3 normalised(V3 v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0f / length) : V3{0, 1, 0};
}

V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Steps a linear congruential generator, with unsigned wrap-around as its modulus. The low 8 bits
// are dropped because they repeat soonest; the 24 bits left fit a float exactly, so the result is
// at least 0 and below 1. Each call moves the state, so adding or reordering draws changes every
// later value from the same seed.
float Jitter::unit() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 16777216.0f;
}

float Jitter::range(float low, float high) { return low + (high - low) * unit(); }

// Returns the new vertex's index for use in faces. Indices are 16 bits wide, so one mesh can
// address at most 65536 vertices.
uint16_t ShapeMesh::add_vertex(V3 p) {
    vertices.push_back(p);
    return static_cast<uint16_t>(vertices.size() - 1);
}

void ShapeMesh::append(const ShapeMesh& other) {
    // Taken before the insert, while the size still equals the index the first copied vertex will
    // get. Appending to a mesh of 12 vertices turns face 0, 1, 2 into 12, 13, 14.
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (const TdsFace& face : other.faces)
        add_face(static_cast<uint16_t>(face.a + base), static_cast<uint16_t>(face.b + base),
                 static_cast<uint16_t>(face.c + base));
}

// Builds three perpendicular unit axes: along follows direction, and side and up are turned about
// it by the twist. The direction may have any length.
Frame frame_towards(V3 origin, V3 direction, float twist_degrees) {
    const V3 along = normalised(direction);
    // The helper must not be parallel to along, or the cross product vanishes and side and up are
    // lost. Near-vertical directions therefore switch to the x axis.
    const V3 helper = std::fabs(along.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 side0 = normalised(cross(along, helper));
    const V3 up0 = cross(side0, along);
    const float c = cosine(radians(twist_degrees)), s = sine(radians(twist_degrees));
    return {origin, along, side0 * c + up0 * s, up0 * c - side0 * s};
}

// Splits an icosahedron's faces and pushes the points out to the radius. Two levels give 162
// vertices and 320 faces; level 0 with no roughness gives the 12 plain directions add_core uses
// for its spikes.
ShapeMesh crystal_ball(float radius, int subdivisions, float roughness, uint32_t seed) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<V3> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (V3& p : points) p = normalised(p);
    std::vector<std::array<uint16_t, 3>> faces = {
        {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> middles;
        auto middle = [&](uint16_t a, uint16_t b) {
            // Sorting the pair lets both faces on an edge find the same midpoint, so the surface
            // stays joined. std::minmax returns references here, so key must not outlive a and b.
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            points.push_back(normalised(points[a] + points[b]));
            const uint16_t index = static_cast<uint16_t>(points.size() - 1);
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<uint16_t, 3>> finer;
        // Each face becomes three corner triangles and a middle one, all wound like the original.
        for (const auto& f : faces) {
            const uint16_t ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        faces = std::move(finer);
    }
    Jitter jitter(seed);
    ShapeMesh mesh;
    for (const V3& p : points) {
        // Roughness comes after all splitting, so midpoints are taken on the smooth sphere. One
        // draw per shared vertex moves every face around it together and opens no cracks. Radius
        // 110 with roughness 0.22 gives 85.8 to 134.2.
        mesh.add_vertex(p * (radius * (1.0f + jitter.range(-roughness, roughness))));
    }
    for (const auto& f : faces) mesh.add_face(f[0], f[1], f[2]);
    return mesh;
}

// Makes a closed spike from a back point, two rings and a tip: 2 * sides + 2 vertices and 4 *
// sides faces, so 12 and 20 for five sides.
ShapeMesh crystal_shard(const Frame& frame, int sides, float length, float width, uint32_t seed) {
    Jitter jitter(seed);
    ShapeMesh mesh;
    const uint16_t base = mesh.add_vertex(frame.origin - frame.along * (length * 0.12f));
    const float twist = jitter.range(0, 2 * pi);
    const float lower = length * jitter.range(0.05f, 0.15f);
    // The two ranges cannot overlap, which keeps the lower ring behind the upper one. For length
    // 120 they lie at 6 to 18 and 74.4 to 93.6.
    const float upper = length * jitter.range(0.62f, 0.78f);
    std::vector<uint16_t> low_ring, high_ring;
    for (int i = 0; i < sides; ++i) {
        const float angle = twist + 2 * pi * i / sides;
        const float r = width * jitter.range(0.8f, 1.15f);
        low_ring.push_back(mesh.add_vertex(ring_point(frame, lower, angle, r)));
        // The upper radius is a share of the lower one at the same corner, so the shard never
        // widens towards its tip.
        high_ring.push_back(mesh.add_vertex(ring_point(frame, upper, angle + 0.15f, r * jitter.range(0.85f, 1.0f))));
    }
    // One draw per statement: the order of draws inside one expression is the
    // compiler's choice, and the scene must be the same from every compiler.
    const float up_shift = width * jitter.range(-0.3f, 0.3f);
    const float side_shift = width * jitter.range(-0.3f, 0.3f);
    const V3 tip_offset = frame.side * side_shift + frame.up * up_shift;
    const uint16_t tip = mesh.add_vertex(frame.origin + frame.along * length + tip_offset);
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        // By the right-hand rule these faces point into the shard; the axis swap in to_tds_mesh
        // mirrors the shape and turns them outward. Keep the vertex order and the swap in step.
        mesh.add_face(base, low_ring[j], low_ring[i]);
        mesh.add_face(low_ring[i], low_ring[j], high_ring[j]);
        mesh.add_face(low_ring[i], high_ring[j], high_ring[i]);
        mesh.add_face(high_ring[i], high_ring[j], tip);
    }
    return mesh;
}

// Stacks segments + 1 rings between two absolute heights and closes them with points; base.y is
// not used. segments must be at least 1, as the ring position divides by it.
ShapeMesh pillar(V3 base, int sides, float bottom, float top, float width, int segments,
                 uint32_t seed) {
    Jitter jitter(seed);
    ShapeMesh mesh;
    std::vector<std::vector<uint16_t>> rings;
    const float phase = jitter.range(0, 2 * pi);
    for (int k = 0; k <= segments; ++k) {
        const float t = static_cast<float>(k) / segments;
        const float y = bottom + (top - bottom) * t;
        // One and a half waves run up the column, each ring damped by its own draw. The factor
        // stays within 0.7 to 1.3, so width 30 gives radii from 21 to 39.
        const float bulge = 1.0f + 0.3f * sine(phase + t * 3 * pi) * jitter.range(0.6f, 1.0f);
        const float twist = phase + t * pi * 0.5f;
        std::vector<uint16_t> ring;
        for (int i = 0; i < sides; ++i) {
            const float angle = twist + 2 * pi * i / sides;
            const float r = width * bulge;
            ring.push_back(mesh.add_vertex({base.x + cosine(angle) * r, y, base.z + sine(angle) * r}));
        }
        rings.push_back(std::move(ring));
    }
    for (int k = 0; k < segments; ++k)
        for (int i = 0; i < sides; ++i) {
            const int j = (i + 1) % sides;
            mesh.add_face(rings[k][i], rings[k][j], rings[k + 1][j]);
            mesh.add_face(rings[k][i], rings[k + 1][j], rings[k + 1][i]);
        }
    // Pointed ends rather than flat caps: a crystal column.
    const uint16_t foot = mesh.add_vertex({base.x, bottom - width * 1.5f, base.z});
    const uint16_t head = mesh.add_vertex({base.x, top + width * 1.5f, base.z});
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        // The two ends list the ring in opposite directions so that both wind the same way as the
        // sides.
        mesh.add_face(foot, rings[0][j], rings[0][i]);
        mesh.add_face(head, rings[segments][i], rings[segments][j]);
    }
    return mesh;
}

ShapeMesh gem(V3 centre, float size, uint32_t seed) {
    Jitter jitter(seed);
    ShapeMesh mesh;
    const float twist_degrees = jitter.range(0, 90);  // drawn first, as the scene has always had it
    // Braces evaluate their items from left to right, so x, y and z take their draws in a fixed
    // order; function arguments would not promise that.
    const V3 direction = {jitter.range(-1, 1), jitter.range(-1, 1), jitter.range(-1, 1)};
    const Frame frame = frame_towards(centre, direction, twist_degrees);
    const V3 axes[3] = {frame.along, frame.side, frame.up};
    uint16_t points[6];
    for (int i = 0; i < 6; ++i) {
        // Only the chosen branch draws, so each point uses one value. Points 0 and 1 lie on the
        // long axis, the other four round the waist.
        const float reach = size * (i < 2 ? jitter.range(1.4f, 2.0f) : jitter.range(0.7f, 1.0f));
        points[i] = mesh.add_vertex(centre + axes[i / 2] * (i % 2 == 0 ? reach : -reach));
    }
    // Walks the waist in a circle: +side, +up, -side, -up. Plain order 2, 3, 4, 5 would jump
    // between opposite points and cross the faces.
    const int ring[4] = {2, 4, 3, 5};
    for (int i = 0; i < 4; ++i) {
        const uint16_t a = points[ring[i]], b = points[ring[(i + 1) % 4]];
        mesh.add_face(points[0], a, b);
        mesh.add_face(points[1], b, a);
    }
    return mesh;
}

TdsMesh to_tds_mesh(const std::string& name, const ShapeMesh& shape, const std::string& material) {
    TdsMesh mesh;
    mesh.name = name;
    // Shapes are built with y up and the file has z up, so the two are exchanged.
    for (const V3& p : shape.vertices) mesh.vertices.push_back({p.x, p.z, p.y});
    mesh.faces = shape.faces;
    TdsMaterialGroup group{material, {}};
    // One material group lists every face by its 16-bit index, giving the whole mesh a single
    // material.
    for (size_t i = 0; i < shape.faces.size(); ++i) group.faces.push_back(static_cast<uint16_t>(i));
    mesh.groups.push_back(std::move(group));
    return mesh;
}

}  // namespace scene_forge
