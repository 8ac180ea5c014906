// Flat-shaded convex solids for the forge's pictures: a quartz crystal
// model, a rotation and a perspective camera, drawn face by face into a
// supersampled layer.
#pragma once

#include <functional>
#include <vector>

#include "forge/art.h"

namespace solid {

// x to the right, y downwards, z towards the viewer.
struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// A convex polyhedron; each face lists its vertices in order around it.
struct Solid {
    std::vector<Vec3> vertices;
    std::vector<std::vector<int>> faces;
};

// A hexagonal prism of `radius` from y = -body to y = body, capped by
// six-faced points reaching y = -tip and y = tip.
Solid quartz(float radius, float body, float tip);

// Orientation (radians, applied yaw about y, then pitch about x, then roll
// about z) and position of a solid in view space.
struct Pose {
    float yaw = 0, pitch = 0, roll = 0;
    Vec3 position;
    float scale = 1;
};

// A pinhole camera at the origin looking down -z; `focal` pixels per unit
// at distance 1, the view centre at `centre`.
struct Camera {
    float focal = 200;
    art::Point centre{160, 100};
};

// Depth of the posed solid's centre, for drawing several back to front.
float depth(const Pose& pose);

// Draws the faces turned towards the camera; `shade` gets each face's unit
// normal in view space.
void draw(art::Layer& layer, const Solid& solid, const Pose& pose, const Camera& camera,
          const std::function<art::Rgb(Vec3 normal)>& shade);

}  // namespace solid
