// The forged scene "ZANDRIK.3DS": it fits the 3D scene part's scene, holds
// what its flight needs, and stays in view along the camera path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/render.h"
#include "engine/scene.h"
#include "engine_fixtures.h"
#include "forge/forge.h"
#include "tools/inspect_flight.h"

namespace {

using namespace engine_test;

struct Forged {
    std::vector<uint8_t> bytes = forge_scene();
    std::string printed;
    std::unique_ptr<Scene> scene;
    // `bytes` is filled by its initialiser before this body runs, so the load can use it. The
    // capture surrounds the load alone, leaving `printed` with just the loader's own output.
    Forged() {
        ::testing::internal::CaptureStdout();
        scene = load_bytes(bytes, "forged.3ds");
        printed = ::testing::internal::GetCapturedStdout();
    }
};

// Built on first use and then shared by the tests. It is const because a change made by one test
// would show up in the others.
const Forged& forged() {
    static const Forged instance;
    return instance;
}

TEST(SceneFile, SameBytesEveryTimeAndInTheBuild) {
    EXPECT_EQ(forge_scene(), forged().bytes);
    std::ifstream built(ZANDRIK_BIN_DIR "/ZANDRIK.3DS", std::ios::binary);
    ASSERT_TRUE(built) << "ZANDRIK.3DS is not beside the programs";
    // The empty braces are the end-of-stream iterator, so this reads the file to its end.
    const std::vector<uint8_t> on_disk{std::istreambuf_iterator<char>(built), {}};
    EXPECT_EQ(on_disk, forged().bytes) << "the built file is stale";
}

TEST(SceneFile, FitsTheScenePart) {
    const Scene& scene = *forged().scene;
    int objects = 0, faces = 0, lights = 0, materials = 0, chained = 0;
    for (const auto& object : scene.objects)
        if (object != nullptr) {
            ++objects;
            faces += object->face_count;
            for (const Face& face : object->faces) ASSERT_GE(face.material, 0) << "every face has a material";
        }
    for (const auto& light : scene.lights) lights += light != nullptr;
    for (const auto& material : scene.materials)
        if (material != nullptr) {
            ++materials;
            EXPECT_EQ(material->flat, 1) << material->name;
            // Sums base and spread colours, so a material passes if any of the six parts lifts the
            // total above zero.
            const float colour = material->base_red + material->base_green + material->base_blue +
                                 material->spread_red + material->spread_green + material->spread_blue;
            EXPECT_GT(colour, 0) << material->name << " is black: its keyword is unknown";
        }
    // Counts objects whose direct parent is another object. A parent index below zero means no
    // parent and is tested before it is used as an index; objects under elements don't count.
    for (const auto& slot : scene.render_slots)
        if (slot != nullptr && slot->kind == slot_object && slot->parent >= 0 &&
            scene.render_slots[slot->parent]->kind == slot_object)
            ++chained;
    EXPECT_LE(objects, 98);
    EXPECT_LE(lights, 2);
    EXPECT_LE(materials, 5);
    EXPECT_GE(faces, 2000);
    EXPECT_GE(chained, 1) << "some objects hang under others";
    EXPECT_EQ(scene.active_camera, -1) << "the part brings its own camera";

    // Hide keys print a line each while loading: a few, not a flood.
    const auto lines = std::count(forged().printed.begin(), forged().printed.end(), '\n');
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 8);
}

// Along the flight every frame shows a fair part of the scene.
TEST(SceneFile, StaysInViewAlongTheFlight) {
    // Loads its own copy, since adding a camera would alter the shared scene.
    auto scene = load_bytes(forged().bytes, "flight.3ds");
    make_camera(*scene, "Ca");
    std::vector<uint16_t> frame(flight::pixels);
    std::vector<double> shares;
    // Samples 40 frames, from tick 1 to tick 2341.
    for (uint32_t tick = 1; tick <= 2400; tick += 60) {
        flight::render_at(*scene, *scene->cameras[0], tick, frame.data());
        const auto lit = std::count_if(frame.begin(), frame.end(), [](uint16_t p) { return p != 0; });
        shares.push_back(static_cast<double>(lit) / flight::pixels);
        EXPECT_GT(shares.back(), 0.03) << "tick " << tick << " shows almost nothing";
    }
    std::sort(shares.begin(), shares.end());
    // With 40 sorted shares this is the one at index 20, the upper of the two middle values. The
    // floor of 0.03 above allows a few sparse frames, while this asks that about half the samples
    // exceed 0.15.
    EXPECT_GT(shares[shares.size() / 2], 0.15) << "the median frame is mostly empty";
}

}  // namespace
