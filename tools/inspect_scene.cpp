// zandrik-inspect scene FILE: loads a 3DS file with the engine's own loader,
// the way the 3D scene part does, and lists the slot tree, the objects with
// their counts, materials, lights, cameras and tracks; --json prints the same
// as JSON; --png OUT --tick N renders the frame the part shows at tick N.
// One pass over the loaded scene collects a SceneRecord; the listing and the
// JSON are two formatters of that record. The engine's console lines
// (banner, "Frame:" lines, errors) go to stderr, so standard output holds
// only the listing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/loader.h"
#include "engine/scene.h"
#include "parts/scene3d.h"
#include "shell/random.h"
#include "tools/capture_files.h"
#include "shell/command_line.h"
#include "tools/inspect_flight.h"
#include "tools/json_text.h"

namespace {

// Room for foreign files; the part's own limits are checked separately.
constexpr int32_t roomy_objects = 4096, roomy_cameras = 64, roomy_lights = 256, roomy_materials = 256;
// What the 3D scene part's scene holds of a file: one of its two cameras is the part's own "Ca".
constexpr int part_objects = scene3d_object_capacity, part_cameras = scene3d_camera_capacity - 1,
              part_lights = scene3d_light_capacity, part_materials = scene3d_material_capacity;

// The command line's values, filled by parse. An empty png means no picture was asked for; tick
// has an effect only when png is set.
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
    // given() tells an explicit "--tick 1" from the default of 1, which the value alone could not.
    // Exit_code has to be set before returning false, because inspect_scene returns it as it
    // stands.
    if (parser.given("--tick") && options.png.empty()) {
        exit_code = parser.bad_usage("--tick needs --png OUT");
        return false;
    }
    return true;
}

// While the scene loads, standard output goes to standard error.
class StdoutToStderr {
public:
    // The redirect works on the file descriptor, so it catches output whichever function printed
    // it. Flushing first sends text already buffered for standard output to its real destination;
    // otherwise it would come out on standard error with the loader's lines.
    StdoutToStderr() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // The flush must come before dup2: lines the loader left in the buffer would otherwise be
    // written after the restore and land in the listing. Closing the duplicate afterwards keeps
    // the descriptor from leaking.
    ~StdoutToStderr() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    // A duplicate of the original standard output, owned by this object from constructor to
    // destructor.
    int saved_;
};

// Returns string literals, so the result can be kept or printed without copying. A kind outside
// the four cases becomes "other" instead of failing.
const char* kind_name(uint8_t kind) {
    switch (kind) {
        case slot_root: return "root";
        case slot_element: return "element";
        case slot_object: return "object";
        case slot_light: return "light";
        default: return "other";
    }
}

// ---- What the listing and the JSON show, collected in one pass ----

struct Totals {
    int objects = 0, vertices = 0, faces = 0, materials = 0, lights = 0, cameras = 0;
};

// One line of the slot tree, depth first from the root.
struct TreeLine {
    int depth = 0;
    int32_t index = 0;
    std::string name;
    uint8_t kind = 0;
    bool has_object = false;  // an object slot whose object is loaded
    unsigned vertices = 0, faces = 0;
};

// One filled entry of the slot table, with parent and children as raw slot indices. Unlike the
// tree lines, these records also cover slots that cannot be reached from the root.
struct SlotRecord {
    int32_t index = 0;
    std::string name;
    uint8_t kind = 0;
    int32_t parent = -1;
    // False for a slot other than slot 0 whose has_parent is zero. It comes from that flag, not
    // from the tree walk.
    bool under_root = true;
    std::vector<int32_t> children;
};

// What is shown of one object slot. The name, parent and box come from the slot, the counts,
// materials and hide keys from the object it points to.
struct ObjectRecord {
    std::string name;
    unsigned vertices = 0, faces = 0;
    std::string parent;  // empty for none
    // Kept apart from the name, so that a parent with an empty name is still told from no parent;
    // the JSON prints null only when this is false.
    bool has_parent = false;
    std::vector<std::string> materials;
    // Low and high hold the box only when this is true; otherwise they keep their zero defaults.
    bool has_box = false;
    Vector low{}, high{};
    int hide_keys = 0;
};

struct MaterialRecord {
    // The position in the scene's material table, which is the number the faces use. Empty table
    // entries are skipped in the record, so the position in SceneRecord::materials can be smaller.
    int32_t index = 0;
    std::string name;
    unsigned flat = 0;
    float base[3] = {}, spread[3] = {};
};

// The target, hotspot and falloff are copied for every light, but the text listing shows them only
// when spot is true.
struct LightRecord {
    std::string name;
    Vector position{}, target{};
    bool spot = false;
    float hotspot = 0, falloff = 0;
    int position_keys = 0, target_keys = 0;
};

struct CameraRecord {
    std::string name;
    Vector position{}, target{};
    float roll = 0, fov = 0;
};

// One track that has at least one key. Kind points to a string literal, so nothing has to free it.
struct TrackRecord {
    std::string owner;
    const char* kind = "";  // hide, scale, position, target
    unsigned loop_mode = 0;
    std::vector<int32_t> frames;
};

// Holds copies of names, counts and frame lists, not pointers into the scene, so the formatters
// need only this record and it stays valid whatever later happens to the scene.
struct SceneRecord {
    std::string file;
    Totals totals;
    std::string misfit;  // why the 3D scene part could not hold the scene; empty when it can
    std::vector<TreeLine> tree;
    std::vector<SlotRecord> slots;
    std::vector<ObjectRecord> objects;
    std::vector<MaterialRecord> materials;
    std::vector<LightRecord> lights;
    std::vector<CameraRecord> cameras;
    std::vector<TrackRecord> tracks;
};

// The tables are sized by capacity and may hold null entries, so only loaded entries count, not
// the table sizes. In the one-line loops the comparison adds 1 for a loaded entry and 0 for an
// empty one.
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

// Compares the totals with the part's own capacities, since the scene here is loaded with larger
// ones. Reasons are joined with commas: with room for 1 camera, a file with 2 yields "2 cameras
// (room for 1)". An exact fit gives no reason, and vertices and faces are not compared.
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

// The set drops repeats and sorts, so names come in material table order, not in face order. Faces
// using 3, 1, 3 and -1 give the set -1, 1, 3 and so "(none)" followed by the names of materials 1
// and 3.
std::vector<std::string> materials_of(const Scene& scene, const SceneObject& object) {
    std::set<int32_t> used;
    for (const Face& face : object.faces) used.insert(face.material);
    std::vector<std::string> names;
    // The sign is tested before the lookup, because a negative index must not reach the table. A
    // null table entry is shown as "(none)" too.
    for (int32_t index : used)
        names.push_back(index >= 0 && scene.materials[index] != nullptr ? scene.materials[index]->name : "(none)");
    return names;
}

// A slot's index counts in the table its kind selects, so the kind must be checked before the
// lookup. Null means either another kind or an object that is not loaded, which lets callers make
// a single test. The scene keeps ownership.
const SceneObject* object_of(const Scene& scene, const RenderSlot& slot) {
    return slot.kind == slot_object ? scene.objects[slot.index].get() : nullptr;
}

// The same rule for lights: the index is looked up in the light table only when the kind says so.
const Light* light_of(const Scene& scene, const RenderSlot& slot) {
    return slot.kind == slot_light ? scene.lights[slot.index].get() : nullptr;
}

// Appends a slot and then everything below it, so each parent's line comes directly before its
// subtree. The index must name a filled slot, as it is dereferenced at once; the loop checks this
// for the children before it recurses.
void collect_tree(const Scene& scene, int32_t index, int depth, std::vector<TreeLine>& tree) {
    const RenderSlot& slot = *scene.render_slots[index];
    // Sets the first four fields in their declared order; the object flag and counts keep their
    // defaults unless an object is found below.
    TreeLine line{depth, index, slot.name, slot.kind};
    if (const SceneObject* object = object_of(scene, slot)) {
        line.has_object = true;
        line.vertices = object->vertex_count;
        line.faces = object->face_count;
    }
    tree.push_back(line);
    // Child entries that are negative, beyond the table or naming an empty slot are passed over,
    // so they get no line here. The slot records still list them among the children.
    for (int32_t child : slot.children)
        if (child >= 0 && child < scene.slot_capacity && scene.render_slots[child] != nullptr)
            collect_tree(scene, child, depth + 1, tree);
}

ObjectRecord object_record(const Scene& scene, const RenderSlot& slot, const SceneObject& object) {
    ObjectRecord record;
    record.name = slot.name;
    record.vertices = object.vertex_count;
    record.faces = object.face_count;
    // A negative parent index is turned into null before the table is read, and an empty parent
    // slot gives null as well. In both cases has_parent stays false.
    if (const RenderSlot* parent = slot.parent >= 0 ? scene.render_slots[slot.parent].get() : nullptr) {
        record.has_parent = true;
        record.parent = parent->name;
    }
    record.materials = materials_of(scene, object);
    // Bounds may be absent. When present, corners 0 and 6 are taken as the two ends of the box.
    if (slot.bounds != nullptr) {
        record.has_box = true;
        record.low = slot.bounds->corners[0];
        record.high = slot.bounds->corners[6];
    }
    record.hide_keys = object.hide_track.key_count;
    return record;
}

LightRecord light_record(const RenderSlot& slot, const Light& light) {
    // The values are matched to LightRecord by position, so reordering its fields means reordering
    // this list.
    return {slot.name,     light.position, light.target, light.spot != 0, light.hotspot, light.falloff,
            light.position_track.key_count, light.target_track.key_count};
}

// A template because it needs only key_count, loop_mode and frames, whatever the track's type. A
// track without keys leaves no record.
template <class Track>
void add_track(std::vector<TrackRecord>& tracks, const std::string& owner, const char* kind, const Track& track) {
    if (track.key_count > 0) tracks.push_back({owner, kind, track.loop_mode, track.frames});
}

// Objects, lights and their tracks in slot order; materials, cameras and
// slots in their tables' order.
SceneRecord collect(const Scene& scene, const std::string& file) {
    SceneRecord record;
    record.file = file;
    record.totals = count(scene);
    // Needs the totals from the line before.
    record.misfit = part_misfit(record.totals);
    collect_tree(scene, 0, 0, record.tree);
    // Goes through the whole table instead of following the tree, so objects and lights in slots
    // cut off from the root are recorded too.
    for (int32_t i = 0; i < scene.slot_capacity; ++i) {
        const RenderSlot* slot = scene.render_slots[i].get();
        if (slot == nullptr) continue;
        // Slot 0 is where the tree walk starts, so it counts as under the root whatever its
        // has_parent says.
        record.slots.push_back({i, slot->name, slot->kind, slot->parent, i == 0 || slot->has_parent != 0,
                                slot->children});
        if (const SceneObject* object = object_of(scene, *slot)) {
            record.objects.push_back(object_record(scene, *slot, *object));
            add_track(record.tracks, slot->name, "hide", object->hide_track);
            add_track(record.tracks, slot->name, "scale", object->scale_track);
        } else if (const Light* light = light_of(scene, *slot)) {
            record.lights.push_back(light_record(*slot, *light));
            add_track(record.tracks, slot->name, "position", light->position_track);
            add_track(record.tracks, slot->name, "target", light->target_track);
        }
    }
    for (int32_t i = 0; i < scene.material_capacity; ++i)
        if (const Material* m = scene.materials[i].get())
            record.materials.push_back({i, m->name, m->flat, {m->base_red, m->base_green, m->base_blue},
                                        {m->spread_red, m->spread_green, m->spread_blue}});
    for (const auto& camera : scene.cameras)
        if (camera != nullptr)
            record.cameras.push_back({camera->name, camera->position, camera->target, camera->roll, camera->fov});
    return record;
}

// ---- The text listing ----

std::string frames_text(const std::vector<int32_t>& frames) {
    // Key frames 0, 30 and 60 become "0 30 60". A number's text is never empty, so an empty result
    // means the first item and no blank is put before it.
    std::string out;
    for (int32_t frame : frames) {
        if (!out.empty()) out += ' ';
        out += std::to_string(frame);
    }
    return out;
}

void print_listing(const SceneRecord& r) {
    const Totals& t = r.totals;
    std::printf("%s: %d objects, %d vertices, %d faces, %d materials, %d lights, %d cameras\n", r.file.c_str(),
                t.objects, t.vertices, t.faces, t.materials, t.lights, t.cameras);
    // The joined string is a temporary, but it lives until printf returns, so passing its c_str()
    // is valid.
    std::printf("3D scene part: %s\n", r.misfit.empty() ? "fits" : ("does not fit: " + r.misfit).c_str());

    std::printf("\nslot tree:\n");
    for (const TreeLine& line : r.tree) {
        // The width prints an empty string padded to depth * 2 + 2 blanks: 2 for the root, 8 at
        // depth 3.
        std::printf("%*s%3d %s (%s", line.depth * 2 + 2, "", line.index, line.name.c_str(), kind_name(line.kind));
        if (line.has_object) std::printf(", %u vertices, %u faces", line.vertices, line.faces);
        std::printf(")\n");
    }
    // Slots outside the root's tree would otherwise be missing from the text, so they follow it at
    // the root's indentation.
    for (const SlotRecord& slot : r.slots)
        if (!slot.under_root)
            std::printf("  %3d %s (%s, not under the root)\n", slot.index, slot.name.c_str(), kind_name(slot.kind));

    std::printf("\nobjects:\n");
    for (const ObjectRecord& o : r.objects) {
        std::string materials;
        // Each name brings its own leading blank, which is why the format below has none after
        // "materials:".
        for (const std::string& name : o.materials) materials += " " + name;
        std::printf("  %-14s %5u vertices %5u faces  materials:%s\n", o.name.c_str(), o.vertices, o.faces,
                    materials.c_str());
        if (o.has_box)
            std::printf("  %-14s box (%.1f, %.1f, %.1f) .. (%.1f, %.1f, %.1f)\n", "", o.low.x, o.low.y, o.low.z,
                        o.high.x, o.high.y, o.high.z);
    }

    std::printf("\nmaterials:\n");
    for (const MaterialRecord& m : r.materials)
        std::printf("  %d %-12s flat %u  base (%g, %g, %g)  spread (%g, %g, %g)\n", m.index, m.name.c_str(), m.flat,
                    m.base[0], m.base[1], m.base[2], m.spread[0], m.spread[1], m.spread[2]);

    std::printf("\nlights:\n");
    for (const LightRecord& l : r.lights) {
        std::printf("  %-12s at (%g, %g, %g)", l.name.c_str(), l.position.x, l.position.y, l.position.z);
        // The aim and cone are printed for spots only; other lights show just their position.
        if (l.spot)
            std::printf(", spot to (%g, %g, %g), hotspot %g, falloff %g", l.target.x, l.target.y, l.target.z,
                        l.hotspot, l.falloff);
        std::printf("\n");
    }

    std::printf("\ncameras:\n");
    for (const CameraRecord& c : r.cameras)
        std::printf("  %-12s at (%g, %g, %g) looking at (%g, %g, %g), roll %g, fov %g\n", c.name.c_str(),
                    c.position.x, c.position.y, c.position.z, c.target.x, c.target.y, c.target.z, c.roll, c.fov);

    std::printf("\ntracks:\n");
    for (const TrackRecord& track : r.tracks)
        std::printf("  %-12s %s, loop %u, frames %s\n", track.owner.c_str(), track.kind, track.loop_mode,
                    frames_text(track.frames).c_str());
}

// ---- The JSON ----

// Items of one JSON array, each on its own line, with the separators between them.
class JsonList {
public:
    // The caller prints next() before each item, not after it, so no comma trails the last one.
    // Three items get "\n", ",\n", ",\n", and an empty list prints no separator. Only the pointers
    // are stored, so the strings passed must outlive the list; literals do.
    explicit JsonList(const char* first_separator = "\n", const char* separator = ",\n")
        : next_(first_separator), separator_(separator) {}
    const char* next() {
        // The current separator is saved before next_ moves on; from the second call onwards the
        // result stays the same.
        const char* current = next_;
        next_ = separator_;
        return current;
    }

private:
    const char* next_;
    const char* separator_;
};

// The brackets are left to the caller, so an empty list gives an empty string and prints as [].
std::string json_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + json_string(name);
    return out;
}

// Writes the document front to back, so the order of the calls is the order of the keys. Strings
// pass through json_string, which supplies the quotes; that is why their %s has none around it.
// Boxes, tracks and camera positions are in the record but are not printed here.
void print_json(const SceneRecord& r) {
    const Totals& t = r.totals;
    std::printf("{\n  \"file\": %s,\n", json_string(r.file).c_str());
    std::printf("  \"totals\": {\"objects\": %d, \"vertices\": %d, \"faces\": %d, \"materials\": %d, "
                "\"lights\": %d, \"cameras\": %d},\n",
                t.objects, t.vertices, t.faces, t.materials, t.lights, t.cameras);
    // Only whether it fits is given; the reasons in misfit appear in the text listing.
    std::printf("  \"fits_scene_part\": %s,\n", r.misfit.empty() ? "true" : "false");

    std::printf("  \"objects\": [");
    JsonList objects;
    for (const ObjectRecord& o : r.objects)
        std::printf("%s    {\"name\": %s, \"vertices\": %u, \"faces\": %u, \"parent\": %s, \"materials\": [%s], "
                    "\"hide_keys\": %d}",
                    objects.next(), json_string(o.name).c_str(), o.vertices, o.faces,
                    o.has_parent ? json_string(o.parent).c_str() : "null", json_names(o.materials).c_str(),
                    o.hide_keys);
    std::printf("\n  ],\n  \"materials\": [");
    JsonList materials;
    for (const MaterialRecord& m : r.materials)
        std::printf("%s    {\"name\": %s, \"flat\": %u, \"base\": [%g, %g, %g], \"spread\": [%g, %g, %g]}",
                    materials.next(), json_string(m.name).c_str(), m.flat, m.base[0], m.base[1], m.base[2],
                    m.spread[0], m.spread[1], m.spread[2]);
    std::printf("\n  ],\n  \"lights\": [");
    JsonList lights;
    for (const LightRecord& l : r.lights)
        std::printf("%s    {\"name\": %s, \"position\": [%g, %g, %g], \"spot\": %s, \"position_keys\": %d, "
                    "\"target_keys\": %d}",
                    lights.next(), json_string(l.name).c_str(), l.position.x, l.position.y, l.position.z,
                    l.spot ? "true" : "false", l.position_keys, l.target_keys);
    std::printf("\n  ],\n  \"cameras\": [");
    // Camera names share one line, so the first separator is empty and the others carry no line
    // break.
    JsonList cameras("", ", ");
    for (const CameraRecord& c : r.cameras) std::printf("%s%s", cameras.next(), json_string(c.name).c_str());
    std::printf("],\n  \"slots\": [");
    JsonList slots;
    for (const SlotRecord& slot : r.slots) {
        std::string children;
        for (int32_t child : slot.children) children += (children.empty() ? "" : ", ") + std::to_string(child);
        std::printf("%s    {\"index\": %d, \"name\": %s, \"kind\": \"%s\", \"parent\": %d, \"children\": [%s]}",
                    slots.next(), slot.index, json_string(slot.name).c_str(), kind_name(slot.kind), slot.parent,
                    children.c_str());
    }
    std::printf("\n  ]\n}\n");
}

// Takes the owning pointer by reference because trail_frame moves the scene into the part's data
// and hands it back before returning. Changes the scene, so anything to be listed must be
// collected before this.
bool render_preview(std::unique_ptr<Scene>& scene, const Options& options) {
    make_camera(*scene, "Ca");  // as the part does: the scene's own cameras come first
    std::vector<uint16_t> frame(flight::pixels);
    // The part draws several frames so that its trail builds up, and the last one remains in the
    // buffer. Tick 100 starts at 84 and draws 84 to 100, 17 frames; up to tick 16 drawing begins
    // where scene3d_start puts the clock.
    flight::trail_frame(scene, static_cast<uint32_t>(options.tick), frame.data());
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

    // Opening the file here gives a plain message with the system's reason before the loader runs.
    // It shows only that the file can be opened, not that it holds a scene.
    std::FILE* probe = std::fopen(options.file.c_str(), "rb");
    if (probe == nullptr) {
        std::fprintf(stderr, "zandrik-inspect: %s: %s\n", options.file.c_str(), std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    // The loader reads a bare name from beside the executable; this tool reads the path given.
    const std::string path = options.file.find('/') == std::string::npos ? "./" + options.file : options.file;

    // The results are thrown away; what counts is how far the generator advances. This has to come
    // before load_scene, or the material colours listed and rendered would differ from the show's.
    for (int i = 0; i < flight::draws_before_scene; ++i) zandrik::random();
    // Declared outside the block so that the scene outlives the redirect.
    std::unique_ptr<Scene> scene;
    {
        // Needs a name: an unnamed object would be destroyed at the end of this statement, ending
        // the redirect before the load. The closing brace restores standard output in time for the
        // listing.
        StdoutToStderr quiet;
        // The larger capacities let a file that is too big for the part still be loaded and
        // listed, with part_misfit telling what exceeds the part's room. The element capacity
        // stays the part's own.
        scene = std::make_unique<Scene>(scene3d_scene_name, roomy_objects, roomy_cameras, roomy_lights,
                                        scene3d_element_capacity, roomy_materials);
        load_scene(*scene, path.c_str(), scene3d_element_name, file_type_3ds, 0, 0);
    }
    // With --png the text listing is left out, but --json still prints. Collecting before the
    // render keeps the camera added by render_preview out of the totals.
    if (options.json) print_json(collect(*scene, options.file));
    else if (options.png.empty()) print_listing(collect(*scene, options.file));
    // Without --png the right side is not run and the result is success. A picture that cannot be
    // written gives exit status 1 even if the JSON has already been printed.
    const bool ok = options.png.empty() || render_preview(scene, options);
    return ok ? 0 : 1;
}
