// Flat-shaded convex solids: see art_solid.h.
#include "forge/art_solid.h"

#include <cmath>

#include "engine/portable_math.h"

namespace solid {

namespace {

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// Order matters: scale first, then yaw, pitch and roll, and the shift last, so the solid turns
// about its own origin and not about the camera. Each rotation builds a whole new vector from the
// old components before v is replaced.
Vec3 place(Vec3 v, const Pose& pose) {
    const float cy = portable::cos(pose.yaw), sy = portable::sin(pose.yaw);
    const float cp = portable::cos(pose.pitch), sp = portable::sin(pose.pitch);
    const float cr = portable::cos(pose.roll), sr = portable::sin(pose.roll);
    v = {v.x * pose.scale, v.y * pose.scale, v.z * pose.scale};
    v = {cy * v.x + sy * v.z, v.y, -sy * v.x + cy * v.z};
    v = {v.x, cp * v.y - sp * v.z, sp * v.y + cp * v.z};
    v = {cr * v.x - sr * v.y, sr * v.x + cr * v.y, v.z};
    return {v.x + pose.position.x, v.y + pose.position.y, v.z + pose.position.z};
}

}  // namespace

// Vertices 0 to 5 are the ring at y = -body, 6 to 11 the ring at y = body, and the faces index
// them by that layout. Side faces and caps need no common winding, because draw orients each
// normal itself.
Solid quartz(float radius, float body, float tip) {
    Solid s;
    constexpr float step = 6.2831853f / 6;
    for (const float y : {-body, body})
        for (int k = 0; k < 6; ++k) s.vertices.push_back({radius * portable::cos(k * step), y, radius * portable::sin(k * step)});
    s.vertices.push_back({0, -tip, 0});  // 12: top point
    s.vertices.push_back({0, tip, 0});   // 13: bottom point
    for (int k = 0; k < 6; ++k) {
        const int next = (k + 1) % 6;
        s.faces.push_back({k, next, 6 + next, 6 + k});
        s.faces.push_back({12, next, k});
        s.faces.push_back({13, 6 + k, 6 + next});
    }
    return s;
}

float depth(const Pose& pose) { return pose.position.z; }

void draw(art::Layer& layer, const Solid& solid, const Pose& pose, const Camera& camera,
          const std::function<art::Rgb(Vec3 normal)>& shade) {
    std::vector<Vec3> placed;
    std::vector<art::Point> projected;
    for (const Vec3& v : solid.vertices) {
        const Vec3 p = place(v, pose);
        placed.push_back(p);
        // Points in front of the camera have negative z, hence the minus. With focal 200, a point
        // at z = -4 and x = 0.5 gets k = 50 and lands 25 pixels right of the centre. The pose must
        // keep each vertex at z < 0.
        const float k = camera.focal / -p.z;
        projected.push_back({camera.centre.x + p.x * k, camera.centre.y + p.y * k});
    }
    // The mean of the vertices lies inside a convex solid, which makes it a reference for telling
    // outward normals from inward ones.
    Vec3 centre;
    for (const Vec3& p : placed) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const float count = static_cast<float>(placed.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    for (const auto& face : solid.faces) {
        // The first three vertices of a face define its plane, so they must not lie on one line:
        // the cross product would be zero and normalised would divide by zero.
        Vec3 normal = normalised(cross(sub(placed[face[1]], placed[face[0]]), sub(placed[face[2]], placed[face[0]])));
        // Faces of a convex solid point away from its centre.
        if (dot(normal, sub(placed[face[0]], centre)) < 0) normal = {-normal.x, -normal.y, -normal.z};
        if (dot(normal, placed[face[0]]) >= 0) continue;  // turned away from the camera at the origin
        std::vector<art::Point> outline;
        for (int i : face) outline.push_back(projected[i]);
        layer.fill(outline, shade(normal));
    }
}

}  // namespace solid
