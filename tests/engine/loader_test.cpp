// The 3DS loader on files written in code: the slot layout of a load, axis
// swap, mapping, material colours, lights and cameras, file types, and the
// guards against broken files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/loader.h"
#include "engine/scene.h"
#include "engine_fixtures.h"
#include "forge/tds_writer.h"
#include "shell/random.h"

namespace {

using namespace engine_test;

// Feeds the loader 3DS files built in memory and checks the scene that comes out. A TdsScene
// passed through write_3ds gives well-formed bytes, while a ChunkWriter lays out chunks by hand
// where a test needs an odd or broken file; load_bytes turns either into a scene to inspect.
// Results are looked up by name in the slot, object, light, camera and material tables. Input the
// loader must refuse is checked by the text of its fatal error. The random generator is shared
// with the loader, so the colour test resets it before the load and again before replaying the
// same draws.
TEST(Loader, OneMeshUnderTheElement) {
    auto scene = load_bytes(write_3ds(one_mesh_scene()));
    // Slot 0 is the root, so the element of a fresh scene lands in slot 1 and the first mesh in
    // slot 2.
    const RenderSlot& element = *scene->render_slots[1];
    EXPECT_EQ(element.name, "[Element1]");
    EXPECT_EQ(element.kind, slot_element);
    EXPECT_EQ(element.parent, 0);
    ASSERT_NE(scene->render_slots[2], nullptr);
    const RenderSlot& mesh = *scene->render_slots[2];
    EXPECT_EQ(mesh.name, "Cube");
    EXPECT_EQ(mesh.kind, slot_object);
    EXPECT_EQ(mesh.parent, 1);
    EXPECT_EQ(mesh.has_parent, 2);
    EXPECT_EQ(scene->render_slots[3], nullptr);
    EXPECT_THAT(scene->render_slots[0]->children, ::testing::ElementsAre(1));
    EXPECT_THAT(element.children, ::testing::ElementsAre(2));

    const SceneObject& cube = object_named(*scene, "Cube");
    EXPECT_EQ(cube.vertex_count, 8);
    EXPECT_EQ(cube.face_count, 12);
    // Faces index the view vertices with the same numbers as the vertices, so both lists need the
    // same length.
    EXPECT_EQ(cube.view_vertices.size(), 8u);
    EXPECT_TRUE(cube.mapping.empty());
    EXPECT_EQ(cube.faces[1].a, 0);
    EXPECT_EQ(cube.faces[1].b, 3);
    EXPECT_EQ(cube.faces[1].c, 2);
    // -1 marks a face that no material group lists.
    EXPECT_EQ(cube.faces[1].material, -1);
    ASSERT_NE(mesh.bounds, nullptr);
    // Corner 6 of the box holds the largest x, y and z.
    EXPECT_EQ(mesh.bounds->corners[6].x, 1);
    EXPECT_EQ(scene->active_camera, -1);
}

TEST(Loader, PointsAreReadWithYAndZExchanged) {
    TdsScene file = one_mesh_scene();
    // Three different values, so that a missing or wrong exchange shows: (1, 2, 3) must arrive as
    // (1, 3, 2).
    file.meshes[0].vertices[5] = {1, 2, 3};
    auto scene = load_bytes(write_3ds(file));
    const Vector& p = object_named(*scene, "Cube").vertices[5].position;
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(p.z, 2);
}

TEST(Loader, MappingBecomesTexelsOnTheFaces) {
    TdsScene file = one_mesh_scene();
    file.meshes[0].mapping.assign(8, {0, 0, 0});
    // Coordinates are scaled by 256, so 0.5 becomes texel 128 and 0.25 becomes 64. Unequal values
    // would reveal u and v trading places.
    file.meshes[0].mapping[3] = {0.5f, 0.25f, 0};
    auto scene = load_bytes(write_3ds(file));
    const SceneObject& cube = object_named(*scene, "Cube");
    // Face 1 is (0, 3, 2): vertex 3 is its corner b.
    EXPECT_EQ(cube.faces[1].uv[2], 128);
    EXPECT_EQ(cube.faces[1].uv[3], 64);
    // The uv array holds one pair per corner in the order a, b, c, so entry 0 is the u of corner
    // a, vertex 0, whose mapping stayed zero.
    EXPECT_EQ(cube.faces[1].uv[0], 0);
    // Once the texels are on the faces, the per-vertex list is dropped.
    EXPECT_TRUE(cube.mapping.empty());

    // Eight vertices with seven mappings: a face naming vertex 7 would have no texel to take, so
    // the counts must match.
    file.meshes[0].mapping.resize(7);
    EXPECT_FATAL(load_bytes(write_3ds(file)),
                 "Error(MORVIK:3DS:LOAD): Number of mappingvertices not equal to number of vertices\r\n");
}

TEST(Loader, MaterialGroupsColourTheirFaces) {
    TdsScene file = one_mesh_scene();
    // Faces 4 and 2 are listed in descending order to show that colours are drawn in group order,
    // not face order. The cube has 12 faces, so 99 names none.
    file.meshes[0].groups = {{"F_WHITE", {0, 1}}, {"F_RANDRED", {4, 2, 99}}, {"Plain", {5}}};
    zandrik::reset_random_for_tests();
    auto scene = load_bytes(write_3ds(file));
    // Takes the first value after the load's own draws; the end of the test compares it with the
    // replay, which catches a load that draws too many or too few.
    const uint32_t next_after_load = zandrik::random();
    const SceneObject& cube = object_named(*scene, "Cube");
    EXPECT_EQ(cube.faces[0].red, 255);
    EXPECT_EQ(cube.faces[1].blue, 255);
    EXPECT_EQ(cube.faces[0].material, find_material(*scene, "F_WHITE"));

    // Three draws per grouped face, red, green, blue, in the group's order;
    // the out-of-range index 99 draws nothing.
    zandrik::reset_random_for_tests();
    for (int i = 0; i < 6; ++i) zandrik::random();  // the two white faces
    for (int face : {4, 2}) {
        // Multiply first, then convert and scale, as the expected floats depend on that order. A
        // draw of 32767 gives 255, one of 16384 about 127.5.
        const float red = static_cast<float>(zandrik::random() * 255) * (1.0f / 32767.0f);
        const float green = static_cast<float>(zandrik::random() * 255) * (1.0f / 32767.0f);
        // Blue has no spread in this material, but its draw is still used up; leaving it out would
        // shift the values expected for the next face.
        zandrik::random();
        EXPECT_FLOAT_EQ(cube.faces[face].red, red) << face;
        EXPECT_FLOAT_EQ(cube.faces[face].green, green) << face;
        EXPECT_EQ(cube.faces[face].blue, 0) << face;
        EXPECT_LE(cube.faces[face].red, 255.0f);
    }
    // Two faces of one group differ because each gets its own draws rather than one colour for the
    // group.
    EXPECT_NE(cube.faces[4].red, cube.faces[2].red);
    EXPECT_EQ(cube.faces[5].red, 128);  // not a flat name: grey
    EXPECT_EQ(cube.faces[3].material, -1);
    for (int i = 0; i < 3; ++i) zandrik::random();  // face 5, grey, still draws its three
    EXPECT_EQ(zandrik::random(), next_after_load) << "the load drew a different number of values";
}

TEST(Loader, LightsAndCameras) {
    TdsScene file = one_mesh_scene();
    TdsLight spot;
    spot.name = "Spot";
    spot.position = {1, 2, 3};
    spot.spot = true;
    spot.target = {4, 5, 6};
    spot.hotspot = 20;
    spot.falloff = 30;
    file.lights.push_back(spot);
    // The fields are name, position, target, roll and lens; the lens is stored in the scene as a
    // field of view, 50 giving 46 and 35 giving 63.
    file.cameras.push_back({"First", {0, 0, 0}, {1, 1, 1}, 0, 50});
    file.cameras.push_back({"Second", {7, 8, 9}, {1, 2, 3}, 12, 35});
    auto scene = load_bytes(write_3ds(file));

    // Searching with a kind returns an index into that kind's table, here the lights, not a slot
    // number. The parent check below therefore looks the slot up separately.
    const int32_t light = find_slot(*scene, "Spot", slot_light);
    ASSERT_GE(light, 0);
    const Light& l = *scene->lights[light];
    EXPECT_EQ(l.position.y, 3);
    EXPECT_EQ(l.spot, 1);
    EXPECT_EQ(l.target.z, 5);
    EXPECT_EQ(l.hotspot, 20);
    EXPECT_EQ(l.falloff, 30);
    EXPECT_EQ(scene->render_slots[slot_named(*scene, "Spot")]->parent, 0);  // lights stay under the root

    // Each camera made becomes the active one, so the last in the file wins.
    EXPECT_EQ(scene->active_camera, find_camera(*scene, "Second"));
    const Camera& c = *scene->cameras[scene->active_camera];
    EXPECT_EQ(c.position.y, 9);
    EXPECT_EQ(c.target.z, 2);
    EXPECT_EQ(c.roll, 12);
    EXPECT_FLOAT_EQ(c.fov, 63);
    EXPECT_FLOAT_EQ(scene->cameras[find_camera(*scene, "First")]->fov, 46);
}

TEST(Loader, SkipsWhatItDoesNotKnow) {
    ChunkWriter out;
    out.begin(0x4D4D);
    out.begin(0x3D3D);
    out.begin(0x1234);  // unknown: skipped whole, with what looks like a mesh inside
    named_block(out, "Hidden", 0x4100);
    out.end();
    named_block(out, "NotAMesh", 0x4200);  // first sub-chunk none of mesh, light, camera
    named_block(out, "Mesh", 0x4100);
    named_block(out, "Lamp", 0x4600, std::vector<uint8_t>(12, 0));
    out.end();
    out.end();
    auto scene = load_bytes(out.bytes());
    EXPECT_EQ(slot_named(*scene, "Hidden"), -1);
    EXPECT_EQ(slot_named(*scene, "NotAMesh"), -1);
    ASSERT_GE(slot_named(*scene, "Mesh"), 0);
    EXPECT_GE(slot_named(*scene, "Lamp"), 0);

    // A chunk of length 0 ends its level: nothing after it is read.
    std::vector<uint8_t> bytes = out.bytes();
    ChunkWriter stop;
    stop.begin(0x4D4D);
    stop.begin(0x3D3D);
    // The header is written by hand because end() would fill in a real length. A header takes six
    // bytes itself, so a reader that trusted a length of 0 would stay on the same chunk.
    stop.u16(0x2100);
    stop.u32(0);
    named_block(stop, "After", 0x4100);
    stop.end();
    stop.end();
    auto stopped = load_bytes(stop.bytes(), "stop.3ds");
    EXPECT_EQ(slot_named(*stopped, "After"), -1);
}

TEST(Loader, FileTypesAndMissingFiles) {
    const std::string path = write_file("typed.3ds", write_3ds(one_mesh_scene()));
    auto scene = part_scene();
    load_scene(*scene, path.c_str(), "[Element1]", file_type_detect, 0, 0);
    EXPECT_GE(slot_named(*scene, "Cube"), 0);

    // The type is the text after the first dot, upper-cased.
    EXPECT_FATAL(load_scene(*part_scene(), "scene.obj", "E", file_type_detect, 0, 0),
                 "Error(MORVIK:LOADSCENE): Could not determine filetype (scene.obj)");
    // The type is settled before the file is opened: this path does not exist either, yet the
    // error is about the type.
    EXPECT_FATAL(load_scene(*part_scene(), "/nowhere/scene", "E", file_type_detect, 0, 0),
                 "Could not determine filetype (/nowhere/scene)");
    EXPECT_FATAL(load_scene(*part_scene(), "/nowhere/scene.3DS", "E", file_type_3ds, 0, 0),
                 "Error(MORVIK:LOAD:3DS): Couldn't open the file (/nowhere/scene.3DS)\r\n");
    // On Linux a directory can be opened for reading and only the read fails, so a successful open
    // does not yet prove there is a file.
    EXPECT_FATAL(load_scene(*part_scene(), ::testing::TempDir().c_str(), "E", file_type_3ds, 0, 0),
                 "Couldn't open the file");

    // Type numbers other than 1 load nothing, not even the element.
    auto untouched = part_scene();
    load_scene(*untouched, path.c_str(), "[Element1]", 7, 0, 0);
    EXPECT_EQ(untouched->render_slots[1], nullptr);

    // Without an element name the element is "[noname]".
    auto unnamed = part_scene();
    load_3ds(*unnamed, path.c_str(), nullptr, 0, 0);
    EXPECT_EQ(unnamed->render_slots[1]->name, "[noname]");
}

TEST(Loader, DuplicateNamesAreFatal) {
    TdsScene file = one_mesh_scene();
    // Lookups go by name alone, so a second mesh called Cube could not be told from the first.
    file.meshes.push_back(cube_mesh("Cube", 5));
    EXPECT_FATAL(load_bytes(write_3ds(file)), "Error(MORVIK:MAKE:OBJECT): Object does allready exist (Cube)");
}

TEST(Loader, LongNamesAreCutAt255) {
    const std::string long_name(300, 'n');
    TdsScene file = one_mesh_scene(long_name);
    // The prefix makes this name 305 characters long, which puts material names through the same
    // cut.
    file.meshes[0].groups = {{"F_RED" + std::string(300, 'x'), {0}}};
    auto scene = load_bytes(write_3ds(file));
    EXPECT_EQ(scene->render_slots[2]->name, std::string(255, 'n'));
    EXPECT_EQ(scene->materials[0]->name.size(), 255u);
    // The reader has to consume all 300 characters while keeping 255. Stopping at the cut would
    // leave 45 letters and the terminator to be read as the next chunk header.
    EXPECT_EQ(object_named(*scene, std::string(255, 'n').c_str()).face_count, 12);  // the data after the name lines up
}

// A face naming a vertex the object lacks would be read outside the view vertices.
TEST(Loader, FacesMustNameExistingVertices) {
    TdsScene file = one_mesh_scene();
    // The cube's vertices are numbered 0 to 7, so 8 is the first number past the end.
    file.meshes[0].faces[7].c = 8;
    EXPECT_FATAL(load_bytes(write_3ds(file)),
                 "Error(MORVIK:3DS:LOAD): Face refers to a vertex the object does not have (Cube)");

    // A face list before any vertex list, or a second, shorter vertex list.
    auto face_list_then = [](int vertices) {
        ChunkWriter out;
        out.begin(0x4D4D);
        out.begin(0x3D3D);
        out.begin(0x4000);
        out.name("Odd");
        out.begin(0x4100);
        out.begin(0x4120);
        out.u16(1);
        // One face over vertices 0, 1 and 2, followed by its flag word.
        for (uint16_t v : {0, 1, 2, 0}) out.u16(v);
        out.end();
        // The first list has eight vertices, enough for the face; the second replaces it with as
        // many as the caller asks for.
        for (int list : {8, vertices}) {
            out.begin(0x4110);
            out.u16(static_cast<uint16_t>(list));
            for (int i = 0; i < 3 * list; ++i) out.f32(static_cast<float>(i));
            out.end();
        }
        out.end();
        out.end();
        out.end();
        out.end();
        return out.bytes();
    };
    // Three vertices just cover the highest index, 2. With two, the face is refused although the
    // earlier list had that vertex, so the check must use the list that remains at the end.
    auto fine = load_bytes(face_list_then(3), "late.3ds");
    EXPECT_EQ(object_named(*fine, "Odd").vertex_count, 3);
    EXPECT_EQ(object_named(*fine, "Odd").vertices.size(), 3u);
    EXPECT_FATAL(load_bytes(face_list_then(2), "short.3ds"), "Face refers to a vertex the object does not have (Odd)");
}

TEST(Loader, CountsNeverReachPastTheChunk) {
    // A vertex list that claims 1000 vertices and holds 2, and whose length
    // runs past its named block: the object gets the 2 it holds, and the next
    // block must still be found.
    ChunkWriter out;
    out.begin(0x4D4D);
    out.begin(0x3D3D);
    out.begin(0x4000);
    out.name("Liar");
    out.begin(0x4100);
    // Remembers where the chunk starts: two bytes of identifier come first, then four bytes of
    // length, low byte first.
    const size_t vertex_chunk = out.bytes().size();
    out.begin(0x4110);
    out.u16(1000);
    // Six floats, 1 to 6, make two vertices: (1, 2, 3) and (4, 5, 6).
    for (int i = 0; i < 6; ++i) out.f32(1.0f + i);
    out.end();
    out.end();
    out.end();
    named_block(out, "Next", 0x4100);
    out.end();
    out.end();
    // The length is patched in a copy after the writer has closed its chunks, because end() writes
    // the true one: 6 for the header, 2 for the count and 24 for the floats, 32 in all.
    std::vector<uint8_t> bytes = out.bytes();
    bytes[vertex_chunk + 2] = 0xFF;  // length 0x0000FFxx: far beyond the file
    bytes[vertex_chunk + 3] = 0xFF;
    auto scene = load_bytes(bytes);
    const SceneObject& liar = object_named(*scene, "Liar");
    EXPECT_EQ(liar.vertex_count, 2);
    EXPECT_EQ(liar.vertices.size(), 2u);
    EXPECT_EQ(liar.vertices[1].position.x, 4);
    // The next block is found from the end of the enclosing named block, not from the false length
    // inside it.
    EXPECT_GE(slot_named(*scene, "Next"), 0);
}

TEST(Loader, EveryTruncationLoadsWithoutHarm) {
    TdsScene file = one_mesh_scene();
    // A cut may leave fewer mappings than vertices. That must still load here, unlike the complete
    // file with seven mappings, which is fatal.
    file.meshes[0].mapping.assign(8, {0.5f, 0.5f, 0});
    file.meshes[0].groups = {{"F_RANDBLUE", {0, 1, 2, 3}}};
    file.meshes[0].smoothing.assign(12, 1);
    TdsLight lamp;
    lamp.name = "Lamp";
    lamp.position = {1, 1, 1};
    lamp.spot = true;
    file.lights.push_back(lamp);
    file.cameras.push_back({"Eye", {0, 0, 0}, {1, 0, 0}, 0, 50});
    TdsNode node;
    node.name = "Cube";
    node.hide = {1, 2};
    file.nodes.push_back(node);
    const std::vector<uint8_t> whole = write_3ds(file);
    // From the main chunk's identifier on: anything shorter is no 3DS file.
    for (size_t length = 2; length < whole.size(); ++length) {
        // The chunk lengths in the prefix still describe the whole file, so open chunks claim
        // bytes beyond the end.
        auto scene = load_bytes({whole.begin(), whole.begin() + length}, "cut.3ds");
        const int32_t cube = find_slot(*scene, "Cube", slot_object);
        if (cube < 0) continue;
        const SceneObject& object = *scene->objects[cube];
        // Code that loops up to the counts would run past the lists if a cut left a count larger
        // than what was stored.
        ASSERT_EQ(object.vertices.size(), object.vertex_count) << length;
        ASSERT_EQ(object.faces.size(), object.face_count) << length;
    }
}

TEST(Loader, DeepNestingIsCutOffNotFollowed) {
    ChunkWriter out;
    // Each chunk opens inside the one before it; a reader that recursed into all of them would
    // need 100000 nested calls and could run out of stack.
    for (int i = 0; i < 100000; ++i) out.begin(0x4D4D);
    for (int i = 0; i < 100000; ++i) out.end();
    auto scene = load_bytes(out.bytes(), "deep.3ds");
    EXPECT_EQ(scene->render_slots[2], nullptr);
}

}  // namespace
