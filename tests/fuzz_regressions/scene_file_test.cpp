// Scene files found by fuzzing the 3DS loader and renderer, each cut down to
// the few chunks that showed the fault, built here chunk by chunk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/loader.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "forge/tds_writer.h"
#include "parts/scene3d.h"
#include "shell/globals.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The scene of the 3D part, loaded from `bytes` and drawn once from the part's own camera.
std::unique_ptr<Scene> load_and_render(const Bytes& bytes) {
    const program_test::TempFile file(bytes, "regression.3ds");
    auto scene = make_scene3d_scene();
    load_scene(*scene, file.path(), scene3d_element_name, file_type_3ds, 0, 0);
    make_camera(*scene, "Ca");
    scene->cameras[0]->position = {0, 0, -100};
    static uint16_t frame[screen_pixels];
    scene->frame_buffer = frame;
    render_scene(*scene);
    return scene;
}

using Writes = std::function<void(ChunkWriter&)>;

// A scene file: the main chunk with what `editor` writes into the editor
// section and what `keyframer` writes into the keyframer section.
Bytes scene_file(const Writes& editor, const Writes& keyframer = {}) {
    ChunkWriter out;
    out.begin(0x4D4D);
    out.begin(0x3D3D);
    editor(out);
    out.end();
    if (keyframer) {
        out.begin(0xB000);
        keyframer(out);
        out.end();
    }
    out.end();
    return out.bytes();
}

void vertex_list(ChunkWriter& out, uint16_t claimed, const std::vector<TdsPoint>& points) {
    out.begin(0x4110);
    out.u16(claimed);
    for (const TdsPoint& p : points) out.point(p);
    out.end();
}

void face_list(ChunkWriter& out, uint16_t claimed, const std::vector<TdsFace>& faces) {
    out.begin(0x4120);
    out.u16(claimed);
    for (const TdsFace& f : faces) {
        out.u16(f.a);
        out.u16(f.b);
        out.u16(f.c);
        out.u16(f.flags);
    }
    out.end();
}

// Opens a track chunk whose header claims 65535 keys.
void track_header(ChunkWriter& out, uint16_t chunk) {
    out.begin(chunk);
    out.u16(0);  // flags
    out.u32(0);  // 8 unused bytes
    out.u32(0);
    out.u16(0xFFFF);
    out.u16(0);
}

// A triangle in front of the camera, as a named mesh block.
void triangle_mesh(ChunkWriter& out, const std::string& name) {
    out.begin(0x4000);
    out.name(name);
    out.begin(0x4100);
    vertex_list(out, 3, {{-50, 0, 0}, {50, 0, 0}, {0, 0, 50}});
    face_list(out, 1, {{0, 1, 2}});
    out.end();
    out.end();
}

// A vertex or face list outside any mesh block still goes to the mesh read
// last. Coming after that mesh's own check, it used to leave faces naming
// vertices the object does not have, and the renderer read past its
// projected vertices.
TEST(SceneFileFindings, ListsAfterTheirMeshAreCheckedToo) {
    const struct {
        const char* what;
        Writes late_list;
    } cases[] = {
        {"a face list after the block", [](ChunkWriter& out) { face_list(out, 1, {{0, 1, 200}}); }},
        {"a shorter vertex list after the block", [](ChunkWriter& out) { vertex_list(out, 2, {{0, 0, 0}, {1, 0, 0}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = scene_file([&](ChunkWriter& out) {
            triangle_mesh(out, "Hub");
            c.late_list(out);
        });
        EXPECT_FATAL(load_and_render(bytes),
                     "Error(MORVIK:3DS:LOAD): Face refers to a vertex the object does not have (Hub)\r\n");
    }
    // A late list that keeps the faces valid is taken as before.
    const Bytes fine = scene_file([](ChunkWriter& out) {
        triangle_mesh(out, "Hub");
        face_list(out, 2, {{0, 1, 2}, {2, 1, 0}});
    });
    EXPECT_EQ(load_and_render(fine)->objects[0]->face_count, 2);
}

// Counts are 16 bits, but a list's records take the file's bytes: a short
// chunk that claims 65535 vertices, faces or keys gets only the records it
// holds, so a small file cannot make the loader allocate hundreds of
// megabytes (a hundred meshes claiming full lists would take about 650 MB).
TEST(SceneFileFindings, ClaimedCountsAreCutToTheRecordsTheChunkHolds) {
    const Writes editor = [](ChunkWriter& out) {
        out.begin(0x4000);
        out.name("Big");
        out.begin(0x4100);
        vertex_list(out, 0xFFFF, {{-50, 0, 0}, {50, 0, 0}, {0, 0, 50}});
        face_list(out, 0xFFFF, {{0, 1, 2}});
        out.end();
        out.end();
        out.begin(0x4000);
        out.name("Lamp");
        out.begin(0x4600);
        out.point({0, 0, 0});
        out.end();
        out.end();
    };
    const Writes keyframer = [](ChunkWriter& out) {
        out.begin(0xB005);  // light node: a position track claiming every key, holding one
        out.begin(0xB010);
        out.name("Lamp");
        out.u32(0);
        out.u16(0xFFFF);
        out.end();
        track_header(out, 0xB020);
        out.u32(7);  // frame 7 and two unused bytes
        out.u16(0);  // key flags: no spline parameters
        out.point({1, 2, 3});
        out.end();
        out.end();
        out.begin(0xB002);  // object node: hide track of the mesh read last, holding two keys
        track_header(out, 0xB029);
        for (uint32_t frame : {10u, 20u}) {
            out.u32(frame);
            out.u16(0);
        }
        out.end();
        out.end();
    };
    const Bytes bytes = scene_file(editor, keyframer);
    auto scene = load_and_render(bytes);
    const SceneObject& big = *scene->objects[find_slot(*scene, "Big", slot_object)];
    EXPECT_EQ(big.vertex_count, 3);
    EXPECT_EQ(big.vertices.size(), 3u);
    EXPECT_EQ(big.face_count, 1);
    EXPECT_EQ(big.faces.size(), 1u);
    EXPECT_THAT(big.hide_track.frames, ::testing::ElementsAre(10, 20));
    const Light& lamp = *scene->lights[find_slot(*scene, "Lamp", slot_light)];
    EXPECT_EQ(lamp.position_track.key_count, 1);
    EXPECT_THAT(lamp.position_track.frames, ::testing::ElementsAre(7));
    EXPECT_EQ(lamp.position_track.values[0].y, 3);
}

}  // namespace
