// The render pipeline: walks a Scene's slot tree from the root, builds the
// active camera's view matrix, chains object matrices down the tree, drops
// objects whose box is off screen, projects vertices and hands each face
// beyond the near distance to fill_triangle. No depth sort, no depth buffer,
// no culling: faces blend in stored order. Never clears the frame buffer.
#pragma once

#include <cstdint>

#include "engine/math.h"

struct Scene;
struct SceneObject;
struct Camera;

// Faces are drawn only when all three vertices lie beyond this camera-space z;
// box corners count only beyond z = 1.
constexpr float near_distance = 10.0f;
constexpr float corner_near_distance = 1.0f;

// Draws the scene from its active camera into scene.frame_buffer. Fatal
// "MORVIK:RENDER:SCENE" "No active camera" without a usable active camera,
// "Object not found" when a slot index leads outside the slot table.
void render_scene(Scene& scene);

// One slot and then its children, depth first. The root is called with kind 1,
// parent -1 and parent kind 255.
void render_slot(Scene& scene, int32_t slot, uint8_t kind, int32_t parent, uint8_t parent_kind);

// Fills camera.scale_x, scale_y and view_matrix from position, target, roll,
// fov and aspect. In camera space +z looks at the target, +x is right, +y up.
void prepare_camera(Scene& scene, Camera& camera);

// Transforms the box corners by view_matrix into bounds.view_corners; true
// when a corner beyond z = 1 projects inside the screen's columns or its rows.
bool bounds_on_screen(Scene& scene, Bounds& bounds, const Matrix& view_matrix);

// Projects every vertex into object.view_vertices, then sends each face with
// all three vertices beyond the near distance to fill_triangle, in stored order.
void draw_object(Scene& scene, SceneObject& object);
