// The render pipeline: camera set-up, the depth-first walk of the slot tree,
// the coarse box test and per-object projection.
#include "engine/render.h"

#include <algorithm>
#include <cmath>

#include "engine/rasterizer.h"
#include "engine/scene.h"
#include "engine/portable_math.h"
#include "shell/report.h"

namespace {

[[noreturn]] void render_failure(const char* message) {
    report_fatal("MORVIK:RENDER:SCENE", message, nullptr);
}

// Covers both ends of the table and empty entries, so -1 for a missing or deleted child fails here
// before anything is dereferenced.
bool valid_slot(const Scene& scene, int32_t slot) {
    return slot >= 0 && slot < scene.slot_capacity && scene.render_slots[slot] != nullptr;
}

// Checks nothing itself. render_scene has tested the index and the entry before the walk starts;
// anyone calling the functions below directly must have done the same.
Camera& active_camera(Scene& scene) { return *scene.cameras[scene.active_camera]; }

// The record behind an object slot, or null when the slot holds none.
SceneObject* object_of(Scene& scene, const RenderSlot& slot) {
    if (slot.index < 0 || slot.index >= scene.object_capacity) return nullptr;
    return scene.objects[slot.index].get();
}

}  // namespace

void render_scene(Scene& scene) {
    if (scene.active_camera < 0 || scene.active_camera >= scene.camera_capacity ||
        scene.cameras[scene.active_camera] == nullptr)
        render_failure("No active camera");
    // For the root kind find_slot returns a slot index, not a table index. If no slot carries the
    // scene's name it returns -1, which render_slot turns into "Object not found".
    const int32_t root = find_slot(scene, scene.name.c_str(), slot_root);
    render_slot(scene, root, slot_root, -1, 255);
}

// Parents are finished before their children, since a child reads the matrix its parent has just
// written. Kinds without a branch, such as lights, draw nothing but still pass the walk on to
// their children.
void render_slot(Scene& scene, int32_t slot_index, uint8_t kind, int32_t parent, uint8_t parent_kind) {
    if (!valid_slot(scene, slot_index)) render_failure("Object not found");
    RenderSlot& slot = *scene.render_slots[slot_index];

    if (kind == slot_root) {
        prepare_camera(scene, active_camera(scene));
    } else if (kind == slot_element) {
        Element* element = slot.index >= 0 && slot.index < scene.element_capacity
                               ? scene.elements[slot.index].get()
                               : nullptr;
        if (element != nullptr) {
            if (parent_kind == slot_root) {
                matrix_copy(active_camera(scene).view_matrix, element->matrix);
            } else if (parent_kind == slot_object && valid_slot(scene, parent)) {
                // Takes the holder's local matrix, not its view matrix, unlike the object branch
                // below.
                if (SceneObject* holder = object_of(scene, *scene.render_slots[parent]))
                    matrix_copy(holder->matrix, element->matrix);
            }
        }
    } else if (kind == slot_object) {
        SceneObject* object = object_of(scene, slot);
        if (object != nullptr) {
            // The camera's view matrix is the default, so an object hung under the root or under
            // an element is placed straight in the world. Only an object parent replaces it, with
            // a view matrix that already includes all object parents directly above.
            const Matrix* parent_matrix = &active_camera(scene).view_matrix;
            if (parent_kind == slot_object && valid_slot(scene, parent))
                if (SceneObject* holder = object_of(scene, *scene.render_slots[parent]))
                    parent_matrix = &holder->view_matrix;
            matrix_multiply(object->matrix, *parent_matrix, object->view_matrix);
            // An object never given a box (made by hand, no init_bounds) is not drawn.
            if (slot.bounds != nullptr && bounds_on_screen(scene, *slot.bounds, object->view_matrix))
                draw_object(scene, *object);
        }
    }

    // Children are visited even when this object's box was off screen, as they may lie elsewhere.
    for (int32_t i = 0; i < static_cast<int32_t>(slot.children.size()); ++i) {
        const int32_t child = slot.children[i];
        // Kind 0 merely stands in for an invalid child, whose entry cannot be read; the call then
        // stops on its own check.
        const uint8_t child_kind = valid_slot(scene, child) ? scene.render_slots[child]->kind : 0;
        render_slot(scene, child, child_kind, slot_index, kind);
    }
}

void prepare_camera(Scene& scene, Camera& camera) {
    Matrix work = identity_matrix;
    Vector to_origin, direction;
    vector_negate(camera.position, to_origin);
    vector_subtract(camera.target, camera.position, direction);
    const float length = vector_length(direction);

    // Half the field of view, from degrees to radians. With fov 90 the tangent is 1, so a 320x200
    // view gives scale_x 160 and, at aspect 0.75, scale_y 133.3.
    const double half_fov = camera.fov * 0.5 * one_over_180 * engine_pi;
    const double u = portable::tan(half_fov);
    camera.scale_x = static_cast<float>((scene.view_width * 0.5) / u);
    camera.scale_y = static_cast<float>((scene.view_height * 0.5) / camera.aspect / u);

    // A camera looking at its own position has no direction: it looks along +z.
    const double yaw = portable::atan2(direction.x, direction.z);
    // Rounding can push the quotient just past 1, where asin gives NaN and would spoil the whole
    // matrix, hence the clamp.
    const double pitch =
        length > 0.0f ? portable::asin(std::clamp(direction.y / length, -1.0f, 1.0f)) : 0.0;
    const double r = -camera.roll * engine_pi * one_over_180;

    const double sa = portable::sin(-yaw), ca = portable::cos(-yaw);
    const double sp = portable::sin(pitch), cp = portable::cos(pitch);
    const double sr = portable::sin(r), cr = portable::cos(r);
    // The bottom row is the unit view direction, which makes camera-space z the distance along the
    // line of sight. Looking along +x, yaw is pi/2, sa is -1 and ca is 0, so that row becomes 1,
    // 0, 0.
    const double rotation[3][3] = {
        {sa * sp * sr + ca * cr, cp * sr, sa * cr - ca * sp * sr},
        {sa * sp * cr - ca * sr, cp * cr, -ca * sp * cr - sa * sr},
        {-sa * cp, sp, ca * cp},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            work.m[row][column] = static_cast<float>(rotation[row][column]);
    matrix_translate(to_origin, work, camera.view_matrix);
}

bool bounds_on_screen(Scene& scene, Bounds& bounds, const Matrix& view_matrix) {
    transform_corners(bounds, view_matrix);
    const Camera& camera = active_camera(scene);
    bool visible = false;
    // A corner at z = 0 divides to infinity and one behind the camera projects mirrored; the z
    // test below discards both.
    for (const Vector& corner : bounds.view_corners) {
        const float q = 1.0f / corner.z;
        const float sx = corner.x * camera.scale_x * q + scene.center_x;
        const float sy = scene.center_y - corner.y * camera.scale_y * q;
        const bool column_inside = sx >= 0.0f && sx < scene.view_width;
        const bool row_inside = sy >= 0.0f && sy < scene.view_height;
        // Either range is enough: a corner at column 400, row 100 counts, so a large object whose
        // corners all miss the screen can still be kept.
        if (corner.z > corner_near_distance && (column_inside || row_inside)) visible = true;
    }
    return visible;
}

void draw_object(Scene& scene, SceneObject& object) {
    const Camera& camera = active_camera(scene);
    const size_t vertex_count = std::min<size_t>(object.vertex_count, object.vertices.size());
    // Grows only, so later frames reuse the storage.
    if (object.view_vertices.size() < vertex_count) object.view_vertices.resize(vertex_count);
    for (size_t i = 0; i < vertex_count; ++i) {
        ViewVertex& view = object.view_vertices[i];
        Vector camera_space;
        transform_point(object.vertices[i].position, object.view_matrix, camera_space);
        view.x = camera_space.x;
        view.y = camera_space.y;
        view.z = camera_space.z;
        view.inv_z = 1.0f / view.z;
        // With scale_x 160, x = 5 at z = 20 lands on column 5 * 160 / 20 + 160 = 200. The row is
        // subtracted because rows count downwards while y points up.
        view.screen_x = view.x * camera.scale_x * view.inv_z + scene.center_x;
        view.screen_y = scene.center_y - view.y * camera.scale_y * view.inv_z;
    }

    const size_t face_count = std::min<size_t>(object.face_count, object.faces.size());
    const ViewVertex* views = object.view_vertices.data();
    for (size_t i = 0; i < face_count; ++i) {
        const Face& face = object.faces[i];
        const ViewVertex& a = views[face.a];
        const ViewVertex& b = views[face.b];
        const ViewVertex& c = views[face.c];
        // Nothing is clipped: one vertex at z = 10 or nearer drops the whole face, which also
        // keeps infinite positions from z = 0 out of fill_triangle.
        if (a.z > near_distance && b.z > near_distance && c.z > near_distance)
            fill_triangle(scene, face, a, b, c);
    }
}
