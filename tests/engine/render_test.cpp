// The render pipeline: camera set-up, the near-distance rule, the box test,
// matrices down the slot tree and its fatal errors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render.h"
#include "engine/scene.h"
#include "engine_fixtures.h"

namespace {

using engine_test::part_scene;

// A scene with camera "Ca" at the origin looking along +z (camera space is
// then world space) and a frame to draw into.
struct Stage {
    std::unique_ptr<Scene> scene = part_scene();
    std::vector<uint16_t> frame = std::vector<uint16_t>(320 * 200, 0);
    Stage() {
        make_camera(*scene, "Ca");
        camera().target = {0, 0, 100};
        scene->frame_buffer = frame.data();
    }
    Camera& camera() { return *scene->cameras[0]; }
    int covered() const {
        int n = 0;
        for (uint16_t p : frame) n += p != 0;
        return n;
    }
    void clear() { std::fill(frame.begin(), frame.end(), 0); }

    // One white triangle object; returns its slot.
    int32_t add_triangle(const char* name, Vector a, Vector b, Vector c, int32_t parent = -1) {
        // The order of these steps matters: the parent link is stored before rebuild_hierarchy
        // runs and the vertices before init_bounds, because both work from what the scene holds at
        // that moment. With a negative `parent` the slot keeps the parent make_object gave it.
        const int32_t slot = make_object(*scene, name, slot_object, -1);
        if (parent >= 0) scene->render_slots[slot]->parent = parent;
        SceneObject& object = this->object(slot);
        object.vertex_count = 3;
        object.vertices = {{a, {}}, {b, {}}, {c, {}}};
        // One view vertex per vertex, sized up front because render_scene writes the projected
        // coordinates into them.
        object.view_vertices.assign(3, ViewVertex{});
        object.face_count = 1;
        Face face;
        face.c = 2;
        face.b = 1;
        face.red = face.green = face.blue = 255;
        object.faces = {face};
        init_bounds(*scene, slot);
        rebuild_hierarchy(*scene);
        return slot;
    }
    // Goes through the slot's `index`, since slots also hold elements and a slot number is
    // therefore no position in `objects`.
    SceneObject& object(int32_t slot) { return *scene->objects[scene->render_slots[slot]->index]; }
};

TEST(Render, CameraViewMapsTheLookDirectionToPlusZ) {
    const struct {
        Vector position, target;
        float roll;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 100}, 0},
        {{10, 20, 30}, {-50, 5, 300}, 0},
        {{660, -300, 100}, {0, 160, 0}, 45},
        {{0, 0, 0}, {0, 100, 0.001f}, 180},  // nearly straight up
        {{5, 5, 5}, {5, 5, -200}, -90},
    };
    for (const auto& c : cases) {
        Stage stage;
        Camera& camera = stage.camera();
        camera.position = c.position;
        camera.target = c.target;
        camera.roll = c.roll;
        prepare_camera(*stage.scene, camera);
        Vector d, seen, origin;
        // Whatever the roll, the view matrix has to carry the camera to the origin and the target
        // to (0, 0, length), because roll turns about the look axis. The tolerance grows with the
        // distance: in the last case d is (0, 0, -205), so seen.z may miss 205 by 0.205.
        vector_subtract(c.target, c.position, d);
        transform_point(c.target, camera.view_matrix, seen);
        transform_point(c.position, camera.view_matrix, origin);
        const float length = vector_length(d);
        EXPECT_NEAR(seen.x, 0, 1e-3f * length);
        EXPECT_NEAR(seen.y, 0, 1e-3f * length);
        EXPECT_NEAR(seen.z, length, 1e-3f * length);
        EXPECT_NEAR(vector_length(origin), 0, 1e-3f);
    }
}

TEST(Render, ProjectionFactorsFollowFovAndAspect) {
    Stage stage;
    prepare_camera(*stage.scene, stage.camera());
    // The camera keeps the fov it was made with. Half of 53.33 degrees has a tangent u of about
    // 0.502, so scale_x is near 160 / 0.502 = 318.6. The half height is first divided by the
    // aspect of 0.75, which puts scale_y near 265.5.
    const double u = std::tan(53.333332 * 0.5 / 180 * 3.141592654);
    EXPECT_NEAR(stage.camera().scale_x, 160 / u, 1e-3);
    EXPECT_NEAR(stage.camera().scale_y, 100 / 0.75 / u, 1e-3);
}

TEST(Render, UpIsUpAndRightIsRight) {
    Stage stage;
    // A small triangle up and to the right of the view centre.
    stage.add_triangle("Corner", {20, 20, 100}, {30, 20, 100}, {20, 30, 100});
    render_scene(*stage.scene);
    // The corner (20, 20, 100) lands near column 160 + 318.6 * 0.2 = 224 and row 100 - 265.5 * 0.2
    // = 47. Equality with covered() rules out lit pixels in the other quarters; the check against
    // zero keeps a blank frame from passing as 0 == 0.
    int lit_top_right = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 160; x < 320; ++x) lit_top_right += stage.frame[y * 320 + x] != 0;
    EXPECT_EQ(lit_top_right, stage.covered());
    EXPECT_GT(lit_top_right, 0);
}

// A camera looking at its own position has no direction; it gets one rather than NaNs.
TEST(Render, CameraOnItsTargetStillHasAView) {
    Stage stage;
    stage.camera().position = stage.camera().target = {3, 4, 5};
    prepare_camera(*stage.scene, stage.camera());
    for (const auto& row : stage.camera().view_matrix.m)
        for (float f : row) EXPECT_TRUE(std::isfinite(f));
    // Finite numbers alone could still describe a view facing elsewhere. This triangle lights
    // pixels only if the substitute direction looks roughly along +z from (3, 4, 5).
    stage.add_triangle("Ahead", {-10, -10, 100}, {10, -10, 100}, {0, 10, 100});
    render_scene(*stage.scene);
    EXPECT_GT(stage.covered(), 0);
}

TEST(Render, FacesNeedAllVerticesBeyondTheNearDistance) {
    const struct {
        float nearest_z;
        bool drawn;
    } cases[] = {{10.0f, false}, {9.0f, false}, {-50.0f, false}, {10.01f, true}, {60.0f, true}};
    for (const auto& c : cases) {
        Stage stage;
        // Two corners stay at z 60, where 20 units are about 106 columns and 88 rows from the
        // centre, so the box test lets the object through and the face rule decides. The limit is
        // strict: 10.0 drops the whole face, without clipping it, and 10.01 draws it.
        stage.add_triangle("T", {-20, -20, 60}, {20, -20, 60}, {0, 20, c.nearest_z});
        render_scene(*stage.scene);
        EXPECT_EQ(stage.covered() > 0, c.drawn) << "z " << c.nearest_z;
    }
}

TEST(Render, BoxTestSkipsObjectsBehindOrAroundTheCamera) {
    const struct {
        const char* what;
        Vector a, b, c;
        bool projected;
    } cases[] = {
        {"ahead", {-10, -10, 50}, {10, -10, 50}, {0, 10, 50}, true},
        {"behind, all corners at z <= 1", {-10, -10, 1}, {10, -10, -5}, {0, 10, 0.5f}, false},
        // Corners left and right of the screen but level with it: the rows count.
        {"only y inside", {-900, -1, 50}, {900, -1, 50}, {0, 1, 50}, true},
        // Corners above and below the screen within its columns: the columns count.
        {"only x inside", {-1, -900, 50}, {1, -900, 50}, {0, 900, 50}, true},
        // Around the camera: every corner projects outside both ranges.
        {"around the camera", {-1000, -1000, 20}, {1000, -1000, 20}, {0, 1000, 20}, false},
    };
    for (const auto& c : cases) {
        Stage stage;
        const int32_t slot = stage.add_triangle("T", c.a, c.b, c.c);
        // A marker value, because an empty frame can't tell a skipped object from one that was
        // projected but lit nothing.
        stage.object(slot).view_vertices[0].x = 12345;  // only a projection rewrites it
        render_scene(*stage.scene);
        EXPECT_EQ(stage.object(slot).view_vertices[0].x != 12345, c.projected) << c.what;
        // The reverse is not checked: an object that passes the box test need not light a pixel.
        if (!c.projected) {
            EXPECT_EQ(stage.covered(), 0) << c.what;
        }
    }
}

TEST(Render, ObjectsUnderElementsUseTheCameraMatrix) {
    Stage plain, grouped;
    plain.add_triangle("T", {-10, -10, 50}, {10, -10, 50}, {0, 10, 50});
    const int32_t element = make_object(*grouped.scene, "Group", slot_element, -1);
    // An x offset of 500 at z 50 is about 3186 columns, far off the screen. If the element's
    // matrix were applied, the grouped frame would come out blank and differ from the plain one.
    grouped.scene->elements[grouped.scene->render_slots[element]->index]->matrix.m[0][3] = 500;
    grouped.add_triangle("T", {-10, -10, 50}, {10, -10, 50}, {0, 10, 50}, element);
    render_scene(*plain.scene);
    render_scene(*grouped.scene);
    EXPECT_EQ(plain.frame, grouped.frame);
    EXPECT_GT(plain.covered(), 0);
}

TEST(Render, ObjectsUnderObjectsChainTheirMatrices) {
    Stage stage;
    const int32_t parent = stage.add_triangle("Parent", {-10, -10, 50}, {10, -10, 50}, {0, 10, 50});
    const int32_t child = stage.add_triangle("Child", {-10, -10, 60}, {10, -10, 60}, {0, 10, 60}, parent);
    stage.object(parent).matrix.m[0][3] = 7;
    stage.object(child).matrix.m[1][3] = -3;
    // The target stays at (0, 0, 100), so the view is slightly turned as well as moved, and the
    // child's matrix can't match by leaving the camera out.
    stage.camera().position = {1, 2, -40};
    render_scene(*stage.scene);
    Matrix expected;
    // Computed after the render, as that call fills in the parent's view_matrix. The child's own
    // matrix comes first and the parent's camera-space matrix second.
    matrix_multiply(stage.object(child).matrix, stage.object(parent).view_matrix, expected);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(stage.object(child).view_matrix.m[r][c], expected.m[r][c]);
}

TEST(Render, CameraChangesTakeEffectAtTheNextCall) {
    Stage stage;
    stage.add_triangle("T", {-10, -10, 50}, {10, -10, 50}, {0, 10, 50});
    render_scene(*stage.scene);
    const std::vector<uint16_t> first = stage.frame;
    const struct {
        const char* what;
        void (*change)(Camera&);
    } changes[] = {
        {"fov", [](Camera& c) { c.fov = 90; }},
        {"roll", [](Camera& c) { c.roll = 30; }},
        {"position", [](Camera& c) { c.position = {5, 0, 0}; }},
        {"target", [](Camera& c) { c.target = {20, 10, 100}; }},
    };
    for (const auto& change : changes) {
        // Copies the whole camera, including the matrix and scale factors worked out by the last
        // render, so one change doesn't carry over into the next case.
        Camera saved = stage.camera();
        change.change(stage.camera());
        // Without this, pixels left from the previous picture could make the frames differ even if
        // the change had no effect.
        stage.clear();
        render_scene(*stage.scene);
        EXPECT_NE(stage.frame, first) << change.what;
        stage.camera() = saved;
    }
    stage.clear();
    render_scene(*stage.scene);
    EXPECT_EQ(stage.frame, first);
}

TEST(Render, FailsWithoutCameraOrRoot) {
    EXPECT_FATAL(
        {
            auto scene = part_scene();
            render_scene(*scene);
        },
        "Error(MORVIK:RENDER:SCENE): No active camera\r\n");
    EXPECT_FATAL(
        {
            Stage stage;
            stage.scene->active_camera = 1;  // an empty entry
            render_scene(*stage.scene);
        },
        "No active camera");
    // Stage supplies a camera, so this run gets past the camera check and fails at the search for
    // the root slot, which goes by the scene's name.
    EXPECT_FATAL(
        {
            Stage stage;
            stage.scene->name = "Renamed";  // no slot carries the scene's name
            render_scene(*stage.scene);
        },
        "Error(MORVIK:RENDER:SCENE): Object not found\r\n");
}

}  // namespace
