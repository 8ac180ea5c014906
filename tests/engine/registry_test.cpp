// The scene registry: capacities, the root slot, make/find/delete, fatal
// messages, material keywords, bounds and the rebuilt slot tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene.h"
#include "engine_fixtures.h"

namespace {

using engine_test::part_scene;

// Exercises the scene's tables directly, without loading a file. Making an object, light or
// element fills two places: a record in the table of its kind and a render slot that carries its
// name, its parent and the record's index. Functions therefore take either a slot number or a
// table index, and the tests convert through the slot. Parent numbers are the source of the tree;
// the child lists are derived from them by rebuild_hierarchy and go stale until it runs again.
// Errors end the process, so they are checked by their message.
TEST(Registry, ObjectCapacityBelowOneMeans256) {
    Scene scene("S", 0, 3, 4, 5, 6);
    EXPECT_EQ(scene.object_capacity, 256);
    EXPECT_EQ(scene.objects.size(), 256u);
    // Slots cover the root and everything that hangs below it; the six materials are not counted,
    // as they have no place in the tree.
    EXPECT_EQ(scene.slot_capacity, 256 + 3 + 4 + 5);
    EXPECT_EQ(scene.render_slots.size(), 268u);
    EXPECT_EQ(scene.materials.size(), 6u);
}

TEST(Registry, ConstructionMakesTheRootSlot) {
    auto scene = part_scene();
    // 100 objects and two each of lights, elements and cameras.
    EXPECT_EQ(scene->slot_capacity, 106);
    EXPECT_EQ(scene->active_camera, -1);
    EXPECT_EQ(scene->view_width, 320);
    EXPECT_EQ(scene->view_height, 200);
    EXPECT_EQ(scene->center_x, 160);
    EXPECT_EQ(scene->center_y, 100);
    ASSERT_NE(scene->render_slots[0], nullptr);
    const RenderSlot& root = *scene->render_slots[0];
    EXPECT_EQ(root.name, "Velk3d");
    EXPECT_EQ(root.kind, slot_root);
    EXPECT_EQ(root.has_parent, 0);
    // The root is the one slot without a parent, marked by parent -1 and has_parent 0.
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(find_slot(*scene, "Velk3d", 0), 0);
}

TEST(Registry, BannerOncePerRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing printed yet
    // A death test matches only what the child writes to stderr, so stdout is pointed there first.
    // _Exit does not flush stdio, hence the explicit fflush; it also ends the child without
    // destroying the two scenes.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Scene a("A", 1, 1, 1, 1, 1);
            Scene b("B", 1, 1, 1, 1, 1);
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly([](const std::string& out) {
            const std::string banner = " \xFE Initializing MORVIK 3d-engine 3.0.1\r\n";
            const size_t first = out.find(banner);
            // Found once, and not again when the search resumes one character further on: the
            // second scene printed no banner.
            return first != std::string::npos && out.find(banner, first + 1) == std::string::npos;
        }));
}

TEST(Registry, MakeObjectHangsRecordsUnderTheRoot) {
    auto scene = part_scene();
    // The return value is the slot; the object itself is reached through that slot's index, as
    // done for the box below.
    const int32_t object = make_object(*scene, "Box", slot_object, 7);
    const int32_t light = make_object(*scene, "Lamp", slot_light, -1);
    const int32_t element = make_object(*scene, "Group", slot_element, -1);
    for (int32_t slot : {object, light, element}) {
        EXPECT_EQ(scene->render_slots[slot]->parent, 0);
        EXPECT_EQ(scene->render_slots[slot]->has_parent, 1);
    }
    EXPECT_EQ(scene->render_slots[object]->node_number, 7);
    const SceneObject& box = *scene->objects[scene->render_slots[object]->index];
    // Records point back to their slot, so the link can be followed both ways.
    EXPECT_EQ(box.slot, object);
    EXPECT_EQ(box.vertex_count, 0);
    EXPECT_EQ(box.matrix.m[1][1], 1.0f);
    EXPECT_EQ(scene->lights[scene->render_slots[light]->index]->spot, 0);
    EXPECT_EQ(scene->elements[scene->render_slots[element]->index]->slot, element);

    // Kind 6 finds the light's table index, kind 0 its slot.
    EXPECT_EQ(find_slot(*scene, "Lamp", slot_light), scene->render_slots[light]->index);
    EXPECT_EQ(find_slot(*scene, "Lamp", 0), light);
    EXPECT_EQ(find_slot(*scene, "Lamp", slot_object), -1);
    // Names are compared with case.
    EXPECT_EQ(find_slot(*scene, "lamp", 0), -1);
}

TEST(Registry, NameTakenByAnyKindIsFatal) {
    // All nine pairs of kinds, each in a fresh scene: names are unique across kinds, not just
    // within one, because a search with kind 0 looks at all slots.
    for (uint8_t existing : {slot_object, slot_light, slot_element}) {
        for (uint8_t made : {slot_object, slot_light, slot_element}) {
            auto scene = part_scene();
            make_object(*scene, "Twin", existing, -1);
            EXPECT_FATAL(make_object(*scene, "Twin", made, -1),
                         "Error(MORVIK:MAKE:OBJECT): Object does allready exist (Twin)\r\n");
        }
    }
    auto scene = part_scene();
    // The root's name is taken from the start.
    EXPECT_FATAL(make_object(*scene, "Velk3d", slot_object, -1), "Object does allready exist (Velk3d)");
    EXPECT_FATAL(make_object(*scene, "Eye", slot_camera, -1),
                 "Error(MORVIK:MAKE:OBJECT): Create cameras with [make_camera] (Eye)\r\n");
}

TEST(Registry, FullTablesAreFatalWithTheSceneName) {
    const struct {
        const char* what;
        // The number goes into the name to keep it unique. A repeated object or camera name would
        // be fatal for another reason, and a repeated material would be remade in place and never
        // fill the table.
        std::function<void(Scene&, int)> make;
        const char* line;
    } cases[] = {
        {"objects", [](Scene& s, int i) { make_object(s, ("o" + std::to_string(i)).c_str(), slot_object, -1); },
         "Error(MORVIK:GET:OBJECT): No more objects (Velk3d)"},
        {"lights", [](Scene& s, int i) { make_object(s, ("l" + std::to_string(i)).c_str(), slot_light, -1); },
         "Error(MORVIK:GET:LIGHT): No more lights (Velk3d)"},
        {"elements", [](Scene& s, int i) { make_object(s, ("e" + std::to_string(i)).c_str(), slot_element, -1); },
         "Error(MORVIK:GET:ELEMENT): No more elements (Velk3d)"},
        {"cameras", [](Scene& s, int i) { make_camera(s, ("c" + std::to_string(i)).c_str()); },
         "Error(MORVIK:GET:CAMERA): No more cameras (Velk3d)"},
        {"materials", [](Scene& s, int i) { make_material(s, ("m" + std::to_string(i)).c_str()); },
         "Error(MORVIK:GET:MATERIAL): No more materials (Velk3d)"},
        // Slots of kinds without a record run out when the slot table does.
        {"render slots", [](Scene& s, int i) { make_object(s, ("k" + std::to_string(i)).c_str(), 5, -1); },
         "Error(MORVIK:GET:RENDER): No more renderslots (Velk3d)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = part_scene();
        int made = 0;
        // Fill the table: 100 objects, 2 lights, 2 elements, 2 cameras, 5 materials, 105 free slots.
        const int room = std::string(c.what) == "objects" ? 100
                         : std::string(c.what) == "materials" ? 5
                         : std::string(c.what) == "render slots" ? 105
                                                                 : 2;
        // Fills the table exactly. Objects run out before slots do, since 100 of them and the root
        // use 101 of 106; kind 5 has no record table, so it can take the 105 slots the root
        // leaves.
        for (; made < room; ++made) c.make(*scene, made);
        EXPECT_FATAL(c.make(*scene, made), c.line);
    }
}

TEST(Registry, FreeEntriesComeFromTheHintOrTheLowestGap) {
    auto scene = part_scene();
    for (int i = 0; i < 4; ++i) make_object(*scene, ("o" + std::to_string(i)).c_str(), slot_object, -1);
    // This number is an index into the object table, where the four objects have entries 0 to 3.
    delete_object(*scene, 2, nullptr);
    EXPECT_EQ(scene->object_hint, 0);  // only lowered, never raised
    // The hint points at entry 0, which is taken, so the search falls back to the lowest gap.
    EXPECT_EQ(get_free_object(*scene), 2);
    delete_object(*scene, 0, nullptr);
    EXPECT_EQ(get_free_object(*scene), 0);
    scene->object_hint = 2;
    // Entry 0 is free as well, but a free entry at the hint is taken first. That 2 can be returned
    // again also shows that the call only finds an entry and does not reserve it.
    EXPECT_EQ(get_free_object(*scene), 2);
}

TEST(Registry, CamerasStartWithA45mmLens) {
    auto scene = part_scene();
    EXPECT_EQ(make_camera(*scene, "Ca"), 0);
    EXPECT_EQ(scene->active_camera, 0);
    // 2400 / 45, the value lens_to_fov gives for this lens.
    EXPECT_FLOAT_EQ(scene->cameras[0]->fov, 53.333332f);
    EXPECT_FLOAT_EQ(scene->cameras[0]->aspect, 0.75f);
    EXPECT_EQ(make_camera(*scene, "Cb"), 1);
    // Making a camera also makes it the active one.
    EXPECT_EQ(scene->active_camera, 1);
    EXPECT_EQ(find_camera(*scene, "Ca"), 0);
    EXPECT_FATAL(make_camera(*scene, "Ca"), "Error(MORVIK:MAKE:CAMERA): Camera does allready exist (Ca)");
}

TEST(Registry, MaterialColoursFromNames) {
    // A capital F at the start makes a material flat, the second character is ignored and the rest
    // is the keyword: F_RED, F-RED and FxRED would all mean RED. The base is the fixed part of a
    // face's colour, and a spread of 1 adds a random part to that channel. A flat name with an
    // unknown keyword is black, a name that is not flat is grey.
    const struct {
        const char* name;
        uint8_t flat;
        float base[3], spread[3];
    } cases[] = {
        {"F_BLUE", 1, {0, 0, 255}, {0, 0, 0}},
        {"FxYELLOW", 1, {255, 255, 0}, {0, 0, 0}},
        {"F-RED", 1, {255, 0, 0}, {0, 0, 0}},
        {"F_WHITE", 1, {255, 255, 255}, {0, 0, 0}},
        {"F GREY", 1, {128, 128, 128}, {0, 0, 0}},
        {"F_RANDRED", 1, {0, 0, 0}, {1, 1, 0}},
        {"F_RANDBLUE", 1, {0, 0, 0}, {0, 1, 1}},
        {"F_RANDYELLOW", 1, {255, 255, 0}, {0, 0, 0}},
        {"F_blue", 1, {0, 0, 0}, {0, 0, 0}},     // keywords are case-sensitive
        {"F_BLUES", 1, {0, 0, 0}, {0, 0, 0}},    // and exact
        {"F", 1, {0, 0, 0}, {0, 0, 0}},          // empty keyword
        {"FB", 1, {0, 0, 0}, {0, 0, 0}},
        {"BLUE", 0, {128, 128, 128}, {0, 0, 0}},  // not flat: grey
        {"f_BLUE", 0, {128, 128, 128}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = part_scene();
        const Material& m = *scene->materials[make_material(*scene, c.name)];
        EXPECT_EQ(m.flat, c.flat);
        EXPECT_EQ(m.base_red, c.base[0]);
        EXPECT_EQ(m.base_green, c.base[1]);
        EXPECT_EQ(m.base_blue, c.base[2]);
        EXPECT_EQ(m.spread_red, c.spread[0]);
        EXPECT_EQ(m.spread_green, c.spread[1]);
        EXPECT_EQ(m.spread_blue, c.spread[2]);
    }
}

TEST(Registry, SameMaterialNameIsRemadeInPlace) {
    auto scene = part_scene();
    // Takes entry 0, so that the material under test has an index other than the default 0.
    make_material(*scene, "A");
    const int32_t first = make_material(*scene, "F_RED");
    // Spoils the colour, so that the next call has to rebuild the record and not merely return its
    // index.
    scene->materials[first]->base_red = 1;
    EXPECT_EQ(make_material(*scene, "F_RED"), first);
    EXPECT_EQ(scene->materials[first]->base_red, 255);
    EXPECT_EQ(find_material(*scene, "F_RED"), first);
    EXPECT_EQ(find_material(*scene, "F_GREEN"), -1);
}

TEST(Registry, DeletingMissingRecordsIsFatal) {
    // The out-of-range cases use the capacity itself, the first index past the table, or a higher
    // one. An index inside the table with an empty entry, and also -1, is reported as not
    // existing. The label appears in parentheses and is left out when null; delete_slot takes no
    // label and prints the scene's name.
    const struct {
        std::function<void(Scene&, int32_t)> erase;
        int32_t index;
        const char* line;
    } cases[] = {
        {[](Scene& s, int32_t i) { delete_object(s, i, "d"); }, 100, "Error(MORVIK:DELETE:OBJECT): Object out of range (d)"},
        {[](Scene& s, int32_t i) { delete_object(s, i, "d"); }, 3, "Error(MORVIK:DELETE:OBJECT): Object does not exist (d)"},
        {[](Scene& s, int32_t i) { delete_object(s, i, "d"); }, -1, "Object does not exist (d)"},
        {[](Scene& s, int32_t i) { delete_light(s, i, "d"); }, 2, "Error(MORVIK:DELETE:LIGHT): Light out of range (d)"},
        {[](Scene& s, int32_t i) { delete_light(s, i, nullptr); }, 0, "Error(MORVIK:DELETE:LIGHT): Light does not exist\r\n"},
        {[](Scene& s, int32_t i) { delete_element(s, i, "d"); }, 9, "Error(MORVIK:DELETE:ELEMENT): Element out of range (d)"},
        {[](Scene& s, int32_t i) { delete_element(s, i, "d"); }, 1, "Error(MORVIK:DELETE:ELEMENT): Element does not exist (d)"},
        {[](Scene& s, int32_t i) { delete_camera(s, i, "d"); }, 2, "Error(MORVIK:DELETE:CAMERA): Camera out of range (d)"},
        {[](Scene& s, int32_t i) { delete_camera(s, i, "d"); }, 0, "Error(MORVIK:DELETE:CAMERA): Camera does not exist (d)"},
        {[](Scene& s, int32_t i) { delete_material(s, i, "d"); }, 5, "Error(MORVIK:DELETE:MATERIAL): Material out of range (d)"},
        {[](Scene& s, int32_t i) { delete_material(s, i, "d"); }, 4, "Error(MORVIK:DELETE:MATERIAL): Material does not exist (d)"},
        {[](Scene& s, int32_t i) { delete_slot(s, i); }, 106, "Error(MORVIK:DELETE:OBJECT): Object does not exist (Velk3d)"},
        {[](Scene& s, int32_t i) { delete_slot(s, i); }, 5, "Error(MORVIK:DELETE:OBJECT): Object is not loaded (Velk3d)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto scene = part_scene();
        EXPECT_FATAL(c.erase(*scene, c.index), c.line);
    }
}

TEST(Registry, DeletingASlotTakesItsSubtreeAndRecords) {
    auto scene = part_scene();
    const int32_t group = make_object(*scene, "Group", slot_element, -1);
    const int32_t a = make_object(*scene, "A", slot_object, -1);
    const int32_t b = make_object(*scene, "B", slot_object, -1);
    const int32_t lamp = make_object(*scene, "Lamp", slot_light, -1);
    const int32_t other = make_object(*scene, "Other", slot_object, -1);
    // make_object hangs everything under the root, so the chain Group, A, B, Lamp is built by
    // hand. The rebuild must follow, because deletion finds the subtree through the child lists.
    scene->render_slots[a]->parent = group;
    scene->render_slots[b]->parent = a;
    scene->render_slots[lamp]->parent = b;
    rebuild_hierarchy(*scene);

    delete_slot(*scene, group);
    for (int32_t slot : {group, a, b, lamp}) EXPECT_EQ(scene->render_slots[slot], nullptr) << slot;
    // A and B were the first two objects made, so they held entries 0 and 1.
    EXPECT_EQ(scene->objects[0], nullptr);
    EXPECT_EQ(scene->objects[1], nullptr);
    EXPECT_EQ(scene->lights[0], nullptr);
    EXPECT_EQ(scene->elements[0], nullptr);
    EXPECT_NE(scene->render_slots[other], nullptr);
    // The hint stands at the lowest freed entry, ready for the next object.
    EXPECT_EQ(scene->object_hint, 0);
    // The root still lists the deleted child until the next rebuild (and a
    // scene destroyed before that would stop on it: only destruction deletes
    // slots in the show).
    EXPECT_EQ(scene->render_slots[0]->child_count, 2);
    rebuild_hierarchy(*scene);
    EXPECT_THAT(scene->render_slots[0]->children, ::testing::ElementsAre(other));
}

TEST(Registry, InitBoundsOrdersTheCorners) {
    auto scene = part_scene();
    const int32_t slot = make_object(*scene, "Pair", slot_object, -1);
    SceneObject& object = *scene->objects[scene->render_slots[slot]->index];
    // The count is set by hand along with the list, as a load would leave them.
    object.vertex_count = 2;
    object.vertices = {{{1, 2, 3}, {}}, {{-1, 5, 0}, {}}};
    init_bounds(*scene, slot);
    const Bounds& box = *scene->render_slots[slot]->bounds;
    // Corners 0 to 3 go round the face with the smallest z, starting at the smallest x and y; 4 to
    // 7 repeat this at the largest z. Corner 0 is thus the minimum (-1, 2, 0) and corner 6 the
    // maximum (1, 5, 3), neither of which is a vertex of the object.
    const Vector expected[8] = {{-1, 2, 0}, {1, 2, 0}, {1, 5, 0}, {-1, 5, 0},
                                {-1, 2, 3}, {1, 2, 3}, {1, 5, 3}, {-1, 5, 3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(box.corners[i].x, expected[i].x) << i;
        EXPECT_EQ(box.corners[i].y, expected[i].y) << i;
        EXPECT_EQ(box.corners[i].z, expected[i].z) << i;
    }

    // No vertices: the start values stay, an inverted box.
    const int32_t empty = make_object(*scene, "Empty", slot_object, -1);
    init_bounds(*scene, empty);
    // The minimum starts very high and the maximum very low, so that the first vertex replaces
    // both.
    EXPECT_EQ(scene->render_slots[empty]->bounds->corners[0].x, 9e10f);
    EXPECT_EQ(scene->render_slots[empty]->bounds->corners[6].x, -9e10f);

    EXPECT_FATAL(init_bounds(*scene, -1, "x"), "Error(MORVIK:INIT:OBJECT): Object does not exist (x)");
    // Slot 0 exists, but it is the root and has no object, so it gets the same message as a
    // missing slot.
    EXPECT_FATAL(init_bounds(*scene, 0, nullptr), "Error(MORVIK:INIT:OBJECT): Object does not exist\r\n");
    // The object table has entries 0 to 99, so 100 is the first index beyond it.
    scene->render_slots[slot]->index = 100;
    EXPECT_FATAL(init_bounds(*scene, slot, nullptr), "Error(MORVIK:INIT:OBJECT): Object out of range\r\n");
}

TEST(Registry, RebuildListsChildrenInAscendingOrder) {
    auto scene = part_scene();
    const int32_t a = make_object(*scene, "A", slot_object, -1);
    const int32_t b = make_object(*scene, "B", slot_object, -1);
    const int32_t c = make_object(*scene, "C", slot_object, -1);
    const int32_t d = make_object(*scene, "D", slot_light, -1);
    // D is moved before B, so the ascending lists below cannot come from the order of these
    // assignments.
    scene->render_slots[d]->parent = a;
    scene->render_slots[b]->parent = a;
    rebuild_hierarchy(*scene);
    EXPECT_THAT(scene->render_slots[0]->children, ::testing::ElementsAre(a, c));
    EXPECT_THAT(scene->render_slots[a]->children, ::testing::ElementsAre(b, d));
    for (int32_t slot : {0, a, b, c, d}) {
        const RenderSlot& s = *scene->render_slots[slot];
        // The rebuild overwrites node_number with the number of children, so a node number given
        // to make_object does not outlive it.
        EXPECT_EQ(s.node_number, s.child_count) << slot;
        EXPECT_EQ(s.child_count, static_cast<int16_t>(s.children.size())) << slot;
    }
}

}  // namespace
