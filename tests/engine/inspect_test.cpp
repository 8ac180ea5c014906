// zandrik-inspect scene: the JSON listing agrees with the loader, the
// preview is a PNG, and bad files end with a message and exit code 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine_fixtures.h"
#include "forge/forge.h"
#include "tool_runner.h"

namespace {

using namespace engine_test;

// The directory macro must expand to a string literal, because it is joined to the file name at
// compile time.
const std::string inspect = ZANDRIK_BIN_DIR "/zandrik-inspect";

class Inspect : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so an unbuilt tool gives this
        // one message instead of failed runs.
        if (!std::ifstream(inspect)) FAIL() << inspect << " is missing: build the zandrik-inspect target";
    }
};

TEST_F(Inspect, JsonListsEveryObjectWithItsCounts) {
    const std::string path = write_file("inspected.3ds", forge_scene());
    const program_test::Result run = run_tool(inspect, {"scene", path, "--json"});
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.out.front(), '{') << "standard output holds only the JSON";

    // The same bytes are loaded in this process, so the expected counts come from the loader and
    // follow the forge scene when it changes.
    auto scene = load_bytes(forge_scene(), "inspected_here.3ds");
    long objects = 0, vertices = 0, faces = 0;
    for (const auto& slot : scene->render_slots) {
        // Slots can be empty or hold other kinds, and only an object slot's index may be used on
        // the objects array.
        if (slot == nullptr || slot->kind != slot_object) continue;
        const SceneObject& object = *scene->objects[slot->index];
        ++objects;
        vertices += object.vertex_count;
        faces += object.face_count;
        // The closing comma makes the face count exact: without it an expected 12 would also match
        // 120. The slot name goes in unescaped, so it must need no JSON escaping.
        const std::string entry = "{\"name\": \"" + slot->name + "\", \"vertices\": " +
                                  std::to_string(object.vertex_count) +
                                  ", \"faces\": " + std::to_string(object.face_count) + ",";
        EXPECT_THAT(run.out, ::testing::HasSubstr(entry));
    }
    EXPECT_THAT(run.out, ::testing::HasSubstr("\"totals\": {\"objects\": " + std::to_string(objects) +
                                              ", \"vertices\": " + std::to_string(vertices) +
                                              ", \"faces\": " + std::to_string(faces) + ","));
    EXPECT_THAT(run.out, ::testing::HasSubstr("\"fits_scene_part\": true"));
}

TEST_F(Inspect, PreviewIsAPicture) {
    const std::string path = write_file("previewed.3ds", forge_scene());
    const std::string png = temp_path("preview.png");
    // A picture left at this path would let the test pass without the tool writing one.
    std::remove(png.c_str());
    const program_test::Result run = run_tool(inspect, {"scene", path, "--png", png, "--tick", "300"});
    ASSERT_EQ(run.exit_code, 0);
    std::ifstream file(png, std::ios::binary);
    // Zeroed so that a missing or short file compares unequal to "PNG", which fills bytes 1 to 3
    // of the signature.
    char signature[8] = {};
    file.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST_F(Inspect, BadInputEndsWithAMessage) {
    TdsScene broken = one_mesh_scene();
    // The cube has vertices 0 to 7, so 200 is out of range.
    broken.meshes[0].faces[0].a = 200;
    const std::string broken_path = write_file("broken.3ds", write_3ds(broken));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"missing file", {"scene", "/nowhere/none.3ds"}, "/nowhere/none.3ds"},
        {"face beyond the vertices", {"scene", broken_path}, "Face refers to a vertex the object does not have"},
        {"no file", {"scene", "--json"}, "missing FILE"},
    };
    for (const auto& c : cases) {
        const program_test::Result run = run_tool(inspect, c.arguments);
        EXPECT_NE(run.exit_code, 0) << c.what;
        // Both streams are joined, so the message may arrive on either.
        EXPECT_THAT(run.out + run.err, ::testing::HasSubstr(c.message)) << c.what;
    }
}

}  // namespace
