// The keyframer section: tracks stored in lights and objects, key spline
// parameters, loop modes, node headers relinking the slot tree, hide keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render.h"
#include "engine/scene.h"
#include "engine_fixtures.h"
#include "forge/tds_writer.h"

namespace {

using namespace engine_test;
using ::testing::ElementsAre;

TdsLight lamp(const char* name) {
    TdsLight light;
    light.name = name;
    light.position = {0, 0, 10};
    return light;
}

// By default the node is an object node without a parent. The parent argument is the number of a
// named block, counted from 0 in file order, and the tests pass ids that follow the same count.
TdsNode node_of(const char* name, uint16_t id, uint16_t parent = tds_no_parent, uint16_t kind = tds_object_node) {
    TdsNode node;
    node.kind = kind;
    node.id = id;
    node.name = name;
    node.parent = parent;
    return node;
}

TdsScene meshes(std::initializer_list<const char*> names) {
    TdsScene file;
    float offset = 0;
    // The offset grows before each call, so the first cube starts at x = 2 and the next at x = 4.
    // Each is one unit wide, so they never touch.
    for (const char* name : names) file.meshes.push_back(cube_mesh(name, offset += 2));
    return file;
}

TEST(Keyframes, LightNodesStoreTheirTracks) {
    TdsScene file;
    file.lights.push_back(lamp("Lamp"));
    TdsNode light = node_of("Lamp", 0, tds_no_parent, tds_light_node);
    light.position = {{0, {1, 2, 3}}, {50, {4, 5, 6}}, {100, {7, 8, 9}}};
    file.nodes.push_back(light);
    // The target node carries the same name as the light node; its kind alone sends the keys to
    // target_track instead of position_track.
    TdsNode target = node_of("Lamp", 1, tds_no_parent, tds_light_target_node);
    target.position = {{10, {0, 0, 1}}, {20, {0, 0, 2}}};
    file.nodes.push_back(target);
    auto scene = load_bytes(write_3ds(file));

    // Asked for a kind, find_slot gives an index into that kind's own array. slot_named passes
    // kind 0 and gets a number for render_slots instead, so the two results must not be mixed.
    const Light& l = *scene->lights[find_slot(*scene, "Lamp", slot_light)];
    EXPECT_EQ(l.position_track.key_count, 3);
    EXPECT_THAT(l.position_track.frames, ElementsAre(0, 50, 100));
    // The loader swaps y and z: the file's (4, 5, 6) is stored as x 4, y 6, z 5. The target's (0,
    // 0, 2) likewise ends with y = 2.
    EXPECT_EQ(l.position_track.values[1].x, 4);
    EXPECT_EQ(l.position_track.values[1].y, 6);
    EXPECT_EQ(l.position_track.values[1].z, 5);
    EXPECT_THAT(l.target_track.frames, ElementsAre(10, 20));
    EXPECT_EQ(l.target_track.values[1].y, 2);
}

// Only the low two bits of the flags decide: 3 gives mode 2, 2 gives mode 1, and 0 or 1 gives mode
// 0. 0xFFFA has every higher bit except bit 2 set, yet its low bits are 2, so it must give mode 1.
TEST(Keyframes, LoopModeFromTheTrackFlags) {
    const struct {
        uint16_t flags;
        uint8_t mode;
    } cases[] = {{0x0003, 2}, {0x0002, 1}, {0x0001, 0}, {0x0000, 0}, {0xFFFA, 1}};
    for (const auto& c : cases) {
        TdsScene file;
        file.lights.push_back(lamp("Lamp"));
        TdsNode light = node_of("Lamp", 0, tds_no_parent, tds_light_node);
        light.track_flags = c.flags;
        file.nodes.push_back(light);
        auto scene = load_bytes(write_3ds(file));
        EXPECT_EQ(scene->lights[0]->position_track.loop_mode, c.mode) << "flags " << c.flags;
    }
}

// Keys carry one float per set flag bit before their value: bit 0 tension,
// 1 continuity, 2 bias, 3 ease to, 4 ease from; higher bits are read and dropped.
TEST(Keyframes, SplineParametersFollowTheKeyFlags) {
    // The light block has to exist in the mesh section, since the node header further down refers
    // to it by name.
    ChunkWriter out;
    out.begin(0x4D4D);
    out.begin(0x3D3D);
    out.begin(0x4000);
    out.name("Lamp");
    out.begin(0x4600);
    out.point({0, 0, 0});
    out.end();
    out.end();
    out.end();
    out.begin(0xB000);
    out.begin(0xB005);
    out.begin(0xB010);
    out.name("Lamp");
    out.u16(0);
    out.u16(0);
    out.u16(0xFFFF);
    out.end();
    // The position track starts with its flags and eight bytes written as zero, then the key
    // count. That count must equal the number of entries in keys, or the reader would stop early
    // or run past the written keys.
    out.begin(0xB020);
    out.u16(0);
    out.u32(0);
    out.u32(0);
    out.u32(3);
    // 0x0006 sets bits 1 and 2, so its floats are continuity and bias. 0x0038 sets bits 3, 4 and
    // 5: ease to, ease from, and 9.0 for a bit that has no field. If that last float were not
    // consumed, the key's x would read as 9 instead of 2.
    const struct {
        uint16_t flags;
        std::vector<float> floats;
    } keys[] = {{0x0001, {0.5f}}, {0x0006, {0.25f, -0.75f}}, {0x0038, {0.1f, 0.2f, 9.0f}}};
    for (uint16_t i = 0; i < 3; ++i) {
        out.u32(i * 10u);
        out.u16(keys[i].flags);
        for (float f : keys[i].floats) out.f32(f);
        out.point({float(i), 0, 0});
    }
    out.end();
    out.end();
    out.end();
    out.end();
    auto scene = load_bytes(out.bytes());

    const VectorTrack& track = scene->lights[0]->position_track;
    ASSERT_EQ(track.key_count, 3);
    EXPECT_EQ(track.splines[0].tension, 0.5f);
    // A parameter whose bit is clear stays 0 and takes nothing from the neighbouring keys.
    EXPECT_EQ(track.splines[0].continuity, 0);
    EXPECT_EQ(track.splines[1].continuity, 0.25f);
    EXPECT_EQ(track.splines[1].bias, -0.75f);
    EXPECT_EQ(track.splines[1].tension, 0);
    EXPECT_EQ(track.splines[2].ease_to, 0.1f);
    EXPECT_EQ(track.splines[2].ease_from, 0.2f);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(track.frames[i], i * 10);
        EXPECT_EQ(track.values[i].x, i) << "the value after key " << i << "'s parameters";
    }
}

TEST(Keyframes, ParentNumbersAreNamedBlockNumbers) {
    TdsScene file = meshes({"First", "Second", "Third"});
    file.nodes = {node_of("First", 0), node_of("Second", 1), node_of("Third", 2, 0)};
    auto scene = load_bytes(write_3ds(file));
    const int32_t first = slot_named(*scene, "First"), third = slot_named(*scene, "Third");
    EXPECT_EQ(scene->render_slots[third]->parent, first);
    EXPECT_EQ(scene->render_slots[third]->has_parent, 2);
    EXPECT_THAT(scene->render_slots[first]->children, ElementsAre(third));
    // Slot 1 is the parent of meshes that have no parent of their own. Third must be gone from its
    // list, so relinking removes the old link as well as adding the new one.
    EXPECT_THAT(scene->render_slots[1]->children, ElementsAre(first, slot_named(*scene, "Second")));
}

TEST(Keyframes, BlocksThatAreNotMeshesLightsOrCamerasAreNotCounted) {
    ChunkWriter out;
    out.begin(0x4D4D);
    out.begin(0x3D3D);
    // A 0x4200 block takes no number, which leaves A as 0 and B as 1. If it were counted, parent
    // number 0 would mean "Odd" and B would not land under A.
    named_block(out, "Odd", 0x4200);
    named_block(out, "A", 0x4100);
    named_block(out, "B", 0x4100);
    out.end();
    out.begin(0xB000);
    out.begin(0xB002);
    out.begin(0xB010);
    out.name("B");
    out.u16(0);
    out.u16(0);
    out.u16(0);  // parent number 0: "A", the first counted block
    out.end();
    out.end();
    out.end();
    out.end();
    auto scene = load_bytes(out.bytes());
    EXPECT_EQ(scene->render_slots[slot_named(*scene, "B")]->parent, slot_named(*scene, "A"));
}

TEST(Keyframes, NoRelinkingAfterACameraBlock) {
    TdsScene file = meshes({"A", "B"});
    file.cameras.push_back({"Eye", {0, 0, 0}, {0, 1, 0}, 0, 50});
    // Parent number 0 would put B under A, but with a camera block in the file B has to stay under
    // slot 1.
    file.nodes = {node_of("B", 1, 0)};
    auto scene = load_bytes(write_3ds(file));
    EXPECT_EQ(scene->render_slots[slot_named(*scene, "B")]->parent, 1);
}

// A link that would close a loop in the slot tree is not made: the render
// walk over the tree would never end.
TEST(Keyframes, CyclicParentLinksAreRefused) {
    // Each link is harmless until the loop closes: in the last case A under C and B under A still
    // form a chain, and only C under B completes the circle.
    const struct {
        const char* what;
        std::vector<TdsNode> nodes;
    } cases[] = {
        {"own parent", {node_of("A", 0, 0)}},
        {"two in a loop", {node_of("A", 0, 1), node_of("B", 1, 0)}},
        {"three in a loop", {node_of("A", 0, 2), node_of("B", 1, 0), node_of("C", 2, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TdsScene file = meshes({"A", "B", "C"});
        file.nodes = c.nodes;
        auto scene = load_bytes(write_3ds(file));
        // Walking up from every slot reaches the root.
        for (int32_t slot = 1; slot < scene->slot_capacity; ++slot) {
            if (scene->render_slots[slot] == nullptr) continue;
            // A path without a loop cannot pass through more slots than exist, so the step limit
            // turns a loop into a failed check instead of a test that hangs.
            int32_t at = slot, steps = 0;
            while (at != 0 && steps++ < scene->slot_capacity) at = scene->render_slots[at]->parent;
            EXPECT_EQ(at, 0) << "slot " << slot << " hangs in a loop";
        }
        // The file has no cameras, so the new one is cameras[0]. The buffer holds 320 by 200
        // pixels of 16 bits and must outlive the render call. No pixel is checked; returning is
        // the whole test.
        make_camera(*scene, "Ca");
        scene->cameras[0]->position = {0, 0, -20};
        std::vector<uint16_t> frame(320 * 200);
        scene->frame_buffer = frame.data();
        render_scene(*scene);  // returns
    }
}

TEST(Keyframes, HideKeysPrintTheirFramesAndGoToTheLastMesh) {
    TdsScene file = meshes({"A", "B"});
    TdsNode a = node_of("A", 0);
    a.hide = {5, 9};
    a.track_flags = 0x0002;
    file.nodes = {a, node_of("B", 1)};
    ::testing::internal::CaptureStdout();
    // The frames are printed while the file loads, so the load must sit between starting the
    // capture and reading it back.
    auto scene = load_bytes(write_3ds(file));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, ::testing::HasSubstr("Frame: 5\nFrame: 9\n"));
    // Track chunks go to the object whose block the mesh section read last.
    const SceneObject& b = object_named(*scene, "B");
    // A's node carried the keys, but B is the last mesh block, so B gets both keys and the loop
    // mode 1 that flags 0x0002 stand for.
    EXPECT_EQ(b.hide_track.key_count, 2);
    EXPECT_THAT(b.hide_track.frames, ElementsAre(5, 9));
    EXPECT_EQ(b.hide_track.loop_mode, 1);
    EXPECT_EQ(object_named(*scene, "A").hide_track.key_count, 0);
}

TEST(Keyframes, ObjectPositionTracksAreSkippedAndScaleTracksReplaceEachOther) {
    TdsScene file = meshes({"A", "B"});
    TdsNode a = node_of("A", 0);
    a.position = {{0, {1, 1, 1}}, {10, {2, 2, 2}}};
    a.scale = {{0, {2, 2, 2}}, {3, {1, 1, 1}}};
    TdsNode b = node_of("B", 1);
    b.scale = {{7, {3, 4, 5}}};
    file.nodes = {a, b};
    auto scene = load_bytes(write_3ds(file));
    // Both meshes are checked because A's track chunks could otherwise end up in B unnoticed.
    for (const char* name : {"A", "B"}) EXPECT_EQ(object_named(*scene, name).position_track.key_count, 0) << name;
    const SceneObject& last = object_named(*scene, "B");
    // A's two scale keys also go to B, then B's own track replaces them. Appending would leave
    // frames 0, 3 and 7. The file's (3, 4, 5) has y and z swapped here too, so y is 5.
    EXPECT_THAT(last.scale_track.frames, ElementsAre(7));
    EXPECT_EQ(last.scale_track.values[0].y, 5);
    EXPECT_EQ(object_named(*scene, "A").scale_track.key_count, 0);
}

}  // namespace
