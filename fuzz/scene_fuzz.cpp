// Fuzz target: a scene file through load_scene into the scene the 3D part
// builds (the part's capacities and element name, then its own camera), and
// a few frames rendered from it, as the part would draw them. The frame has
// exactly 320x200 pixels, so a stray write is an AddressSanitizer report.
// Refusals must be the engine's own error lines.
#include <memory>
#include <vector>

#include "engine/loader.h"
#include "engine/math.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "fuzz/fuzz_support.h"
#include "parts/scene3d.h"
#include "shell/globals.h"

namespace {

// Camera positions and targets the part's flight passes through, and one
// that sits on the origin, where file geometry most often lies.
struct Viewpoint {
    Vector position, target;
    float roll;
};
constexpr Viewpoint viewpoints[] = {
    {{0, 0, -660}, {0, 0, 0}, 0},
    {{571, -330, 0}, {-80, 138, -138}, 180},
    {{0, 0, 0}, {0, 0, 1}, 45},
};

void load_and_render(const char* path, uint16_t* frame) {
    const std::unique_ptr<Scene> owned = make_scene3d_scene();
    Scene& scene = *owned;
    load_scene(scene, path, scene3d_element_name, file_type_3ds, 0, 0);
    make_camera(scene, "Ca");
    scene.frame_buffer = frame;
    Camera& camera = *scene.cameras[0];
    // First as the file left the camera (it may be the file's own), then the flight's views.
    render_scene(scene);
    for (const Viewpoint& view : viewpoints) {
        camera.position = view.position;
        camera.target = view.target;
        camera.roll = view.roll;
        camera.fov = lens_to_fov(45.0f);
        render_scene(scene);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrik_fuzz;
    const std::string path = write_scratch_file("fuzz.3ds", data, size);
    std::vector<uint16_t> frame(screen_pixels);
    try {
        load_and_render(path.c_str(), frame.data());
    } catch (const FatalEnd& end) {
        if (end.tag.rfind("MORVIK:", 0) != 0) unexpected_error(end);
    }
    return 0;
}
