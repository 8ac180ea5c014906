// zandrik-inspect scene FILE: loads a 3DS file with the engine's own loader,
// the way the 3D scene part does, and lists the slot tree, the objects with
// their counts, materials, lights, cameras and tracks; --json prints the same
// as JSON; --png OUT --tick N renders the frame the part shows at tick N.
// The engine's console lines (banner, "Frame:" lines, errors) go to stderr,
// so standard output holds only the listing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/loader.h"
#include "engine/scene.h"
#include "shell/random.h"
#include "tools/capture_files.h"
#include "shell/command_line.h"
#include "tools/inspect_flight.h"
#include "tools/json_text.h"

namespace {

// Room for foreign files; the part's own limits are checked separately.
constexpr int32_t roomy_objects = 4096, roomy_cameras = 64, roomy_lights = 256, roomy_materials = 256;
// The 3D scene part's scene: 100 objects, 2 cameras (one is its own "Ca"), 2 lights, 5 materials.
constexpr int part_objects = 100, part_cameras = 1, part_lights = 2, part_materials = 5;

struct Options {
    std::string file;
    bool json = false;
    std::string png;
    int tick = 1;
};

// Reads the command line: true to go on, else false with the exit code.
bool parse(int argc, char** argv, Options& options, int& exit_code) {
    command_line::Parser parser({"zandrik-inspect scene", "FILE [OPTION]...",
                                 "Loads a 3DS file with the engine's own loader, as the 3D scene part does, and "
                                 "lists the slot tree, the objects with their counts, materials, lights, cameras "
                                 "and tracks.",
                                 ""});
    parser.operand("FILE", "the 3DS file (ZANDRIK.3DS beside the programs)", options.file, true);
    parser.flag("--json", "the same listing as JSON", options.json);
    parser.text("--png", "OUT", "render the frame the 3D part shows at --tick into OUT (a PNG) instead", options.png);
    parser.number("--tick", "N", 1, 1000000, "with --png: the tick to render", options.tick);
    if (!parser.accept(argc, argv, exit_code)) return false;
    if (parser.given("--tick") && options.png.empty()) {
        exit_code = parser.bad_usage("--tick needs --png OUT");
        return false;
    }
    return true;
}

// While the scene loads, standard output goes to standard error.
class StdoutToStderr {
public:
    StdoutToStderr() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

const char* kind_name(uint8_t kind) {
    switch (kind) {
        case slot_root: return "root";
        case slot_element: return "element";
        case slot_object: return "object";
        case slot_light: return "light";
        default: return "other";
    }
}

struct Totals {
    int objects = 0, vertices = 0, faces = 0, materials = 0, lights = 0, cameras = 0;
};

Totals count(const Scene& scene) {
    Totals totals;
    for (const auto& object : scene.objects)
        if (object != nullptr) {
            ++totals.objects;
            totals.vertices += object->vertex_count;
            totals.faces += object->face_count;
        }
    for (const auto& material : scene.materials) totals.materials += material != nullptr;
    for (const auto& light : scene.lights) totals.lights += light != nullptr;
    for (const auto& camera : scene.cameras) totals.cameras += camera != nullptr;
    return totals;
}

// Why the 3D scene part could not hold this scene; empty when it can.
std::string part_misfit(const Totals& totals) {
    std::string reasons;
    auto check = [&reasons](int have, int room, const char* what) {
        if (have <= room) return;
        char line[96];
        std::snprintf(line, sizeof line, "%s%d %s (room for %d)", reasons.empty() ? "" : ", ", have, what, room);
        reasons += line;
    };
    check(totals.objects, part_objects, "objects");
    check(totals.cameras, part_cameras, "cameras");
    check(totals.lights, part_lights, "lights");
    check(totals.materials, part_materials, "materials");
    return reasons;
}

std::vector<std::string> materials_of(const Scene& scene, const SceneObject& object) {
    std::set<int32_t> used;
    for (const Face& face : object.faces) used.insert(face.material);
    std::vector<std::string> names;
    for (int32_t index : used)
        names.push_back(index >= 0 && scene.materials[index] != nullptr ? scene.materials[index]->name : "(none)");
    return names;
}

std::string frames_of(const std::vector<int32_t>& frames) {
    std::string out;
    for (int32_t frame : frames) out += (out.empty() ? "" : " ") + std::to_string(frame);
    return out;
}

void print_tree(const Scene& scene, int32_t index, int depth) {
    const RenderSlot& slot = *scene.render_slots[index];
    std::printf("%*s%3d %s (%s", depth * 2 + 2, "", index, slot.name.c_str(), kind_name(slot.kind));
    if (slot.kind == slot_object && scene.objects[slot.index] != nullptr) {
        const SceneObject& object = *scene.objects[slot.index];
        std::printf(", %u vertices, %u faces", object.vertex_count, object.face_count);
    }
    std::printf(")\n");
    for (int32_t child : slot.children)
        if (child >= 0 && child < scene.slot_capacity && scene.render_slots[child] != nullptr)
            print_tree(scene, child, depth + 1);
}

void print_listing(const Scene& scene, const std::string& file) {
    const Totals totals = count(scene);
    std::printf("%s: %d objects, %d vertices, %d faces, %d materials, %d lights, %d cameras\n", file.c_str(),
                totals.objects, totals.vertices, totals.faces, totals.materials, totals.lights, totals.cameras);
    const std::string misfit = part_misfit(totals);
    std::printf("3D scene part: %s\n", misfit.empty() ? "fits" : ("does not fit: " + misfit).c_str());

    std::printf("\nslot tree:\n");
    print_tree(scene, 0, 0);
    for (int32_t i = 1; i < scene.slot_capacity; ++i) {
        const RenderSlot* slot = scene.render_slots[i].get();
        if (slot != nullptr && slot->has_parent == 0)
            std::printf("  %3d %s (%s, not under the root)\n", i, slot->name.c_str(), kind_name(slot->kind));
    }

    std::printf("\nobjects:\n");
    for (const auto& slot : scene.render_slots) {
        if (slot == nullptr || slot->kind != slot_object || scene.objects[slot->index] == nullptr) continue;
        const SceneObject& object = *scene.objects[slot->index];
        std::string materials;
        for (const std::string& name : materials_of(scene, object)) materials += " " + name;
        std::printf("  %-14s %5u vertices %5u faces  materials:%s\n", slot->name.c_str(), object.vertex_count,
                    object.face_count, materials.c_str());
        if (slot->bounds != nullptr) {
            const Vector& low = slot->bounds->corners[0];
            const Vector& high = slot->bounds->corners[6];
            std::printf("  %-14s box (%.1f, %.1f, %.1f) .. (%.1f, %.1f, %.1f)\n", "", low.x, low.y, low.z,
                        high.x, high.y, high.z);
        }
    }

    std::printf("\nmaterials:\n");
    for (int32_t i = 0; i < scene.material_capacity; ++i) {
        const Material* m = scene.materials[i].get();
        if (m == nullptr) continue;
        std::printf("  %d %-12s flat %u  base (%g, %g, %g)  spread (%g, %g, %g)\n", i, m->name.c_str(), m->flat,
                    m->base_red, m->base_green, m->base_blue, m->spread_red, m->spread_green, m->spread_blue);
    }

    std::printf("\nlights:\n");
    for (const auto& slot : scene.render_slots) {
        if (slot == nullptr || slot->kind != slot_light || scene.lights[slot->index] == nullptr) continue;
        const Light& light = *scene.lights[slot->index];
        std::printf("  %-12s at (%g, %g, %g)", slot->name.c_str(), light.position.x, light.position.y,
                    light.position.z);
        if (light.spot)
            std::printf(", spot to (%g, %g, %g), hotspot %g, falloff %g", light.target.x, light.target.y,
                        light.target.z, light.hotspot, light.falloff);
        std::printf("\n");
    }

    std::printf("\ncameras:\n");
    for (const auto& camera : scene.cameras)
        if (camera != nullptr)
            std::printf("  %-12s at (%g, %g, %g) looking at (%g, %g, %g), roll %g, fov %g\n", camera->name.c_str(),
                        camera->position.x, camera->position.y, camera->position.z, camera->target.x,
                        camera->target.y, camera->target.z, camera->roll, camera->fov);

    std::printf("\ntracks:\n");
    for (const auto& slot : scene.render_slots) {
        if (slot == nullptr) continue;
        if (slot->kind == slot_object && scene.objects[slot->index] != nullptr) {
            const SceneObject& object = *scene.objects[slot->index];
            if (object.hide_track.key_count > 0)
                std::printf("  %-12s hide, loop %u, frames %s\n", slot->name.c_str(), object.hide_track.loop_mode,
                            frames_of(object.hide_track.frames).c_str());
            if (object.scale_track.key_count > 0)
                std::printf("  %-12s scale, loop %u, frames %s\n", slot->name.c_str(),
                            object.scale_track.loop_mode, frames_of(object.scale_track.frames).c_str());
        } else if (slot->kind == slot_light && scene.lights[slot->index] != nullptr) {
            const Light& light = *scene.lights[slot->index];
            if (light.position_track.key_count > 0)
                std::printf("  %-12s position, loop %u, frames %s\n", slot->name.c_str(),
                            light.position_track.loop_mode, frames_of(light.position_track.frames).c_str());
            if (light.target_track.key_count > 0)
                std::printf("  %-12s target, loop %u, frames %s\n", slot->name.c_str(),
                            light.target_track.loop_mode, frames_of(light.target_track.frames).c_str());
        }
    }
}

void print_json(const Scene& scene, const std::string& file) {
    const Totals totals = count(scene);
    const std::string misfit = part_misfit(totals);
    std::printf("{\n  \"file\": %s,\n", json_string(file).c_str());
    std::printf("  \"totals\": {\"objects\": %d, \"vertices\": %d, \"faces\": %d, \"materials\": %d, "
                "\"lights\": %d, \"cameras\": %d},\n",
                totals.objects, totals.vertices, totals.faces, totals.materials, totals.lights, totals.cameras);
    std::printf("  \"fits_scene_part\": %s,\n", misfit.empty() ? "true" : "false");

    std::printf("  \"objects\": [");
    const char* separator = "\n";
    for (const auto& slot : scene.render_slots) {
        if (slot == nullptr || slot->kind != slot_object || scene.objects[slot->index] == nullptr) continue;
        const SceneObject& object = *scene.objects[slot->index];
        const RenderSlot* parent = slot->parent >= 0 ? scene.render_slots[slot->parent].get() : nullptr;
        std::string materials;
        for (const std::string& name : materials_of(scene, object))
            materials += (materials.empty() ? "" : ", ") + json_string(name);
        std::printf("%s    {\"name\": %s, \"vertices\": %u, \"faces\": %u, \"parent\": %s, \"materials\": [%s], "
                    "\"hide_keys\": %d}",
                    separator, json_string(slot->name).c_str(), object.vertex_count, object.face_count,
                    parent != nullptr ? json_string(parent->name).c_str() : "null", materials.c_str(),
                    object.hide_track.key_count);
        separator = ",\n";
    }
    std::printf("\n  ],\n  \"materials\": [");
    separator = "\n";
    for (const auto& m : scene.materials) {
        if (m == nullptr) continue;
        std::printf("%s    {\"name\": %s, \"flat\": %u, \"base\": [%g, %g, %g], \"spread\": [%g, %g, %g]}", separator,
                    json_string(m->name).c_str(), m->flat, m->base_red, m->base_green, m->base_blue, m->spread_red,
                    m->spread_green, m->spread_blue);
        separator = ",\n";
    }
    std::printf("\n  ],\n  \"lights\": [");
    separator = "\n";
    for (const auto& slot : scene.render_slots) {
        if (slot == nullptr || slot->kind != slot_light || scene.lights[slot->index] == nullptr) continue;
        const Light& light = *scene.lights[slot->index];
        std::printf("%s    {\"name\": %s, \"position\": [%g, %g, %g], \"spot\": %s, \"position_keys\": %d, "
                    "\"target_keys\": %d}",
                    separator, json_string(slot->name).c_str(), light.position.x, light.position.y,
                    light.position.z, light.spot ? "true" : "false", light.position_track.key_count,
                    light.target_track.key_count);
        separator = ",\n";
    }
    std::printf("\n  ],\n  \"cameras\": [");
    separator = "";
    for (const auto& camera : scene.cameras) {
        if (camera == nullptr) continue;
        std::printf("%s%s", separator, json_string(camera->name).c_str());
        separator = ", ";
    }
    std::printf("],\n  \"slots\": [");
    separator = "\n";
    for (int32_t i = 0; i < scene.slot_capacity; ++i) {
        const RenderSlot* slot = scene.render_slots[i].get();
        if (slot == nullptr) continue;
        std::string children;
        for (int32_t child : slot->children) children += (children.empty() ? "" : ", ") + std::to_string(child);
        std::printf("%s    {\"index\": %d, \"name\": %s, \"kind\": \"%s\", \"parent\": %d, \"children\": [%s]}",
                    separator, i, json_string(slot->name).c_str(), kind_name(slot->kind), slot->parent,
                    children.c_str());
        separator = ",\n";
    }
    std::printf("\n  ]\n}\n");
}

bool render_preview(Scene& scene, const Options& options) {
    make_camera(scene, "Ca");  // as the part does: the scene's own cameras come first
    std::vector<uint16_t> frame(flight::pixels);
    flight::trail_frame(scene, *scene.cameras[0], static_cast<uint32_t>(options.tick), frame.data());
    std::string error;
    if (!write_png_frame(options.png, frame.data(), error)) {
        std::fprintf(stderr, "zandrik-inspect: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int inspect_scene(int argc, char** argv) {
    Options options;
    int exit_code = 0;
    if (!parse(argc, argv, options, exit_code)) return exit_code;

    std::FILE* probe = std::fopen(options.file.c_str(), "rb");
    if (probe == nullptr) {
        std::fprintf(stderr, "zandrik-inspect: %s: %s\n", options.file.c_str(), std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    // The loader reads a bare name from beside the executable; this tool reads the path given.
    const std::string path = options.file.find('/') == std::string::npos ? "./" + options.file : options.file;

    for (int i = 0; i < flight::draws_before_scene; ++i) zandrik::random();
    Scene* scene;
    {
        StdoutToStderr quiet;
        scene = new Scene("Velk3d", roomy_objects, roomy_cameras, roomy_lights, 2, roomy_materials);
        load_scene(*scene, path.c_str(), "[Element1]", file_type_3ds, 0, 0);
    }
    if (options.json) print_json(*scene, options.file);
    else if (options.png.empty()) print_listing(*scene, options.file);
    const bool ok = options.png.empty() || render_preview(*scene, options);
    delete scene;
    return ok ? 0 : 1;
}
