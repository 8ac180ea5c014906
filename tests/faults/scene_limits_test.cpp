// Scene files asking for more than the 3D part's scene holds (100 objects,
// 2 cameras with the part's own, 2 lights, 5 materials): the demo ends while
// loading with the registry's own "No more ..." line. Exactly full tables load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forge/tds_writer.h"
#include "tests/faults/fault_runs.h"
#include "tests/support/show_output.h"

namespace fault_test {
namespace {

// Builds small scenes with chosen table counts, writes each as the ZANDRIK.3DS of its own install,
// runs the demos side by side and compares their output with the expected registry line. Geometry
// is one repeated triangle, since just the number of entries matters. Results come back in case
// order, so one index serves both lists.
TdsMesh triangle(const std::string& name, int groups = 0) {
    TdsMesh mesh;
    mesh.name = name;
    mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    // One face per group, so group i can name face i as its own; without groups a single face
    // still keeps the mesh from being empty.
    for (int i = 0; i < std::max(groups, 1); ++i) mesh.faces.push_back({0, 1, 2});
    for (int i = 0; i < groups; ++i)
        mesh.groups.push_back({"M" + std::to_string(i), {static_cast<uint16_t>(i)}});
    return mesh;
}

TdsScene scene_with(int meshes, int lights, int cameras, int materials) {
    TdsScene scene;
    // The first mesh carries the material names for the whole scene, so a material count has no
    // effect with zero meshes. With 6 it gets faces 0 to 5 in groups M0 to M5.
    for (int i = 0; i < meshes; ++i) scene.meshes.push_back(triangle("Mesh" + std::to_string(i), i == 0 ? materials : 0));
    for (int i = 0; i < lights; ++i) {
        TdsLight light;
        light.name = "Light" + std::to_string(i);
        light.position = {0, 0, 100};
        scene.lights.push_back(light);
    }
    for (int i = 0; i < cameras; ++i)
        scene.cameras.push_back({"Camera" + std::to_string(i), {0, -100, 0}, {0, 0, 0}, 0, 50});
    return scene;
}

TEST(SceneLimitFaults, FullTablesEndTheLoadWithTheRegistryLine) {
    const struct {
        const char* what;
        TdsScene scene;
        std::string line;  // empty: loads, the demo reaches its prompt
    } cases[] = {
        {"every table exactly full", scene_with(100, 2, 1, 5), ""},
        {"101 objects", scene_with(101, 0, 0, 0), "Error(MORVIK:GET:OBJECT): No more objects (Velk3d)\r\n"},
        {"3 lights", scene_with(1, 3, 0, 0), "Error(MORVIK:GET:LIGHT): No more lights (Velk3d)\r\n"},
        {"6 materials", scene_with(1, 0, 0, 6), "Error(MORVIK:GET:MATERIAL): No more materials (Velk3d)\r\n"},
        {"2 cameras beside the part's own", scene_with(1, 0, 2, 0),
         "Error(MORVIK:GET:CAMERA): No more cameras (Velk3d)\r\n"},
    };
    std::vector<std::unique_ptr<DemoInstall>> demos;
    for (const auto& c : cases) demos.push_back(install_demo({{"ZANDRIK.3DS", write_3ds(c.scene)}}));
    const std::vector<Result> results = run_all(demos, "\x1b");  // Escape at the prompt, if it comes

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Result& result = results[i];
        ASSERT_FALSE(result.timed_out);
        // A run ended by a signal has no exit code to compare, so this stops the test first.
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
        // The full scene ends with 1 as well, through Escape at the prompt, so the error line and
        // the prompt tell the cases apart.
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(sanitizer_report(result.err), "");
        const std::string line =
            cases[i].line.empty() ? std::string("Error(USER): User tried to escape and suceeded\r\n") : cases[i].line;
        // Comparing the whole list also rules out a second error line after the expected one.
        EXPECT_EQ(error_lines(result.out), std::vector<std::string>{line}) << result.out;
        // The prompt must appear exactly when the tables fit, which shows that a refused scene
        // ended the demo before it.
        EXPECT_EQ(result.out.find(program_test::prompt) != std::string::npos, cases[i].line.empty()) << result.out;
    }
}

}  // namespace
}  // namespace fault_test
