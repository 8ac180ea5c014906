// Our scene file in another reader, another writer's file in our loader:
// Debian's assimp command line must agree with us on meshes, vertices and
// faces. Skipped when assimp is not installed (package assimp-utils).
#include <gtest/gtest.h>

#include <fstream>

#include "engine/loader.h"
#include "engine/scene.h"
#include "engine_fixtures.h"
#include "tool_runner.h"

namespace {

using namespace engine_test;

// Loads the same 3DS file with our loader and with assimp and compares how much each found.
// our_counts adds up the objects of a loaded scene, assimp_counts picks the totals out of the text
// that "assimp info" prints, and expect_agree sets the two side by side. One test uses our own
// scene file, the other a file that assimp exported.
struct Counts {
    long meshes = 0, vertices = 0, faces = 0;
};

Counts our_counts(const std::string& path) {
    // A full table is a fatal error, so the scene gets room for 1000 objects.
    auto scene = std::make_unique<Scene>("Reader", 1000, 16, 64, 2, 64);
    load_scene(*scene, path.c_str(), "[Element1]", file_type_3ds, 0, 0);
    Counts counts;
    for (const auto& object : scene->objects)
        if (object != nullptr) {
            ++counts.meshes;
            counts.vertices += object->vertex_count;
            counts.faces += object->face_count;
        }
    return counts;
}

Counts assimp_counts(const std::string& path) {
    const program_test::Result run = run_tool("assimp", {"info", path});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    return {number_after(run.out, "Meshes:"), number_after(run.out, "Vertices:"), number_after(run.out, "Faces:")};
}

void expect_agree(const Counts& ours, const Counts& theirs) {
    EXPECT_EQ(ours.meshes, theirs.meshes);
    EXPECT_EQ(ours.vertices, theirs.vertices);
    EXPECT_EQ(ours.faces, theirs.faces);
}

TEST(OtherReaders, AssimpReadsOurSceneAsWeDo) {
    if (!have_program("assimp")) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    const std::string path = ZANDRIK_BIN_DIR "/ZANDRIK.3DS";
    const Counts ours = our_counts(path);
    // Without this, two readers that both found nothing would agree.
    EXPECT_GT(ours.meshes, 0);
    expect_agree(ours, assimp_counts(path));
}

TEST(OtherReaders, WeReadAssimpsExport) {
    if (!have_program("assimp")) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    // A box and a tent as two OBJ objects; assimp writes them as 3DS.
    const std::string obj = temp_path("shapes.obj");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // assimp reads it. OBJ vertex numbers start at 1 and run on across objects, which is why the
    // tent uses 9 to 12.
    std::ofstream(obj) << "o Box\n"
                          "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                          "f 1 2 3\nf 1 3 4\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                          "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n"
                          "o Tent\n"
                          "v 3 0 0\nv 5 0 0\nv 4 2 0\nv 4 1 2\n"
                          "f 9 10 11\nf 9 10 12\nf 10 11 12\nf 11 9 12\n";
    const std::string exported = temp_path("shapes_by_assimp.3ds");
    const program_test::Result run = run_tool("assimp", {"export", obj, exported});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const Counts ours = our_counts(exported);
    expect_agree(ours, assimp_counts(exported));
    EXPECT_EQ(ours.meshes, 2);
    // 12 triangles of the box plus 4 of the tent. Vertices are only compared between the readers.
    EXPECT_EQ(ours.faces, 16);
}

}  // namespace
