// The scene registry: the Scene's tables, its render-slot tree, and the
// operations that make, find, free and re-link their records.
#include "engine/scene.h"

#include <algorithm>
#include <cstring>

#include "shell/report.h"

namespace {

// Start values of a bounding box: +-9e10, so the first vertex replaces both.
constexpr float box_start = 9e10f;

bool valid_slot(const Scene& scene, int32_t slot) {
    return slot >= 0 && slot < scene.slot_capacity && scene.render_slots[slot] != nullptr;
}

// The hint when its entry is empty, else the lowest empty entry, else fatal.
template <class Record>
int32_t free_entry(const std::vector<std::unique_ptr<Record>>& table, int32_t hint,
                   const Scene& scene, const char* tag, const char* message) {
    const int32_t size = static_cast<int32_t>(table.size());
    // The hint is a shortcut to an entry that may be empty. It is read here but not advanced, so
    // once its entry is taken the scan from 0 decides.
    if (hint >= 0 && hint < size && table[hint] == nullptr) return hint;
    for (int32_t i = 0; i < size; ++i)
        if (table[i] == nullptr) return i;
    report_fatal(tag, message, scene.name.c_str());
}

// Frees one record; out of range and missing entries are fatal with the
// table's own messages. `hint` is lowered to the freed index when given.
template <class Record>
void free_record(std::vector<std::unique_ptr<Record>>& table, int32_t index, int32_t* hint,
                 const char* tag, const char* out_of_range, const char* missing,
                 const char* detail) {
    // The size is cast to signed so that index -1 compares as small and falls through to the
    // missing-record message instead of turning into a huge unsigned number.
    if (index >= static_cast<int32_t>(table.size())) report_fatal(tag, out_of_range, detail);
    if (index < 0 || table[index] == nullptr) report_fatal(tag, missing, detail);
    table[index].reset();
    // Freeing entry 3 with the hint at 7 moves the hint to 3; freeing entry 9 leaves it at 7.
    if (hint != nullptr && index < *hint) *hint = index;
}

struct KeywordColour {
    const char* keyword;
    float base[3];
    float spread[3];
};

// Colours of flat materials by the keyword after "F?"; any other keyword is black.
constexpr KeywordColour keyword_colours[] = {
    {"BLUE", {0, 0, 255}, {0, 0, 0}},
    {"YELLOW", {255, 255, 0}, {0, 0, 0}},
    {"RED", {255, 0, 0}, {0, 0, 0}},
    {"WHITE", {255, 255, 255}, {0, 0, 0}},
    {"GREY", {128, 128, 128}, {0, 0, 0}},
    {"RANDRED", {0, 0, 0}, {1, 1, 0}},
    {"RANDBLUE", {0, 0, 0}, {0, 1, 1}},
    {"RANDYELLOW", {255, 255, 0}, {0, 0, 0}},
};

}  // namespace

void print_engine_banner() {
    static bool printed = false;
    if (printed) return;
    printed = true;
    report_line(" \376 Initializing MORVIK 3d-engine %s\r\n", engine_version);
}

Scene::Scene(const char* scene_name, int32_t objects_wanted, int32_t cameras_wanted,
             int32_t lights_wanted, int32_t elements_wanted, int32_t materials_wanted)
    : name(scene_name) {
    print_engine_banner();
    // A request below 1 takes the default object count. The other tables may be empty: a negative
    // count becomes 0, and making a record of that sort is then fatal.
    object_capacity = objects_wanted < 1 ? default_object_capacity : objects_wanted;
    camera_capacity = std::max(cameras_wanted, 0);
    light_capacity = std::max(lights_wanted, 0);
    element_capacity = std::max(elements_wanted, 0);
    material_capacity = std::max(materials_wanted, 0);
    objects.resize(object_capacity);
    cameras.resize(camera_capacity);
    materials.resize(material_capacity);
    lights.resize(light_capacity);
    elements.resize(element_capacity);
    slot_capacity = object_capacity + camera_capacity + light_capacity + element_capacity;
    render_slots.resize(slot_capacity);
    // The tables need their sizes before this call, and the root has to exist before other slots,
    // because make_object finds their parent by the scene's name.
    make_object(*this, scene_name, slot_root, -1);
    active_camera = -1;
}

Scene::~Scene() {
    const int32_t root = find_slot(*this, name.c_str(), 0);
    // Frees what the child lists reach from the root; slots not yet linked by rebuild_hierarchy
    // are released by the tables' own unique_ptrs. Cameras and materials have no slots, hence the
    // two loops that follow.
    if (root >= 0) delete_slot(*this, root);
    for (int32_t i = 0; i < camera_capacity; ++i)
        if (cameras[i] != nullptr) delete_camera(*this, i, nullptr);
    for (int32_t i = 0; i < material_capacity; ++i)
        if (materials[i] != nullptr) delete_material(*this, i, nullptr);
    slot_capacity = object_capacity = camera_capacity = light_capacity = element_capacity = 0;
}

// Makes a slot and, for objects, lights and elements, a record, then returns the slot index. The
// new slot knows its parent but is not yet in the parent's child list, so the walk from the root
// does not reach it until rebuild_hierarchy has run.
int32_t make_object(Scene& scene, const char* name, uint8_t kind, int32_t node_number) {
    // Kind 0 matches slots of any kind, so a light cannot share a name with an object, nor either
    // of them with the scene itself.
    if (find_slot(scene, name, 0) >= 0)
        report_fatal("MORVIK:MAKE:OBJECT", "Object does allready exist", name);
    if (kind == slot_camera)
        report_fatal("MORVIK:MAKE:OBJECT", "Create cameras with [make_camera]", name);

    const int32_t index = get_free_slot(scene);
    auto slot = std::make_unique<RenderSlot>();
    slot->name = name;
    slot->node_number = node_number;
    slot->kind = kind;
    if (kind == slot_root) {
        slot->has_parent = 0;
        slot->parent = -1;
    } else {
        slot->has_parent = 1;
        // slot_root gives the root's slot index; slot_object or another record kind would give a
        // record index, which is no use as a parent link.
        slot->parent = find_slot(scene, scene.name.c_str(), slot_root);
    }
    // Moving the unique_ptr changes the owner but not the address, so this reference stays valid
    // after the slot goes into the table.
    RenderSlot& made = *slot;
    scene.render_slots[index] = std::move(slot);

    if (kind == slot_object) {
        made.index = get_free_object(scene);
        auto object = std::make_unique<SceneObject>();
        object->slot = index;
        object->matrix = identity_matrix;
        scene.objects[made.index] = std::move(object);
    } else if (kind == slot_light) {
        made.index = get_free_light(scene);
        auto light = std::make_unique<Light>();
        light->slot = index;
        scene.lights[made.index] = std::move(light);
    } else if (kind == slot_element) {
        made.index = get_free_element(scene);
        auto element = std::make_unique<Element>();
        element->slot = index;
        scene.elements[made.index] = std::move(element);
    }
    return index;
}

int32_t make_camera(Scene& scene, const char* name) {
    if (find_camera(scene, name) >= 0)
        report_fatal("MORVIK:MAKE:CAMERA", "Camera does allready exist", name);
    const int32_t index = get_free_camera(scene);
    auto camera = std::make_unique<Camera>();
    camera->name = name;
    camera->aspect = 0.75f;
    // 45 is not a stock lens, so this is 2400 / 45, about 53.3 degrees.
    camera->fov = lens_to_fov(45.0f);
    scene.cameras[index] = std::move(camera);
    // The camera made last becomes the active one, which replaces the -1 set by the constructor
    // and lets render_scene run.
    scene.active_camera = index;
    return index;
}

int32_t make_material(Scene& scene, const char* name) {
    // A material of the same name is replaced in its own entry, so an index handed out earlier
    // still leads to that name.
    int32_t index = find_material(scene, name);
    if (index < 0) index = get_free_material(scene);
    auto material = std::make_unique<Material>();
    material->name = name;
    if (name[0] == 'F') {
        material->flat = 1;
        // The keyword starts at the third character and is case-sensitive: "F-RED" gives red,
        // "F-red" gives black. Shorter names get an empty keyword, since name + 2 would lie past
        // the terminator of a one-letter name.
        const char* keyword = std::strlen(name) >= 3 ? name + 2 : "";
        const KeywordColour* colour = nullptr;
        for (const KeywordColour& entry : keyword_colours)
            if (std::strcmp(entry.keyword, keyword) == 0) colour = &entry;
        const KeywordColour black = {"", {0, 0, 0}, {0, 0, 0}};
        if (colour == nullptr) colour = &black;
        material->base_red = colour->base[0];
        material->base_green = colour->base[1];
        material->base_blue = colour->base[2];
        material->spread_red = colour->spread[0];
        material->spread_green = colour->spread[1];
        material->spread_blue = colour->spread[2];
    }
    scene.materials[index] = std::move(material);
    return index;
}

// Returns two sorts of index. Kind 0 or slot_root gives the slot's own place in render_slots
// without checking its kind; other kinds give the place in that kind's table. An object in slot 5
// with record 2 yields 5 for kind 0 and 2 for slot_object.
int32_t find_slot(const Scene& scene, const char* name, uint8_t kind) {
    for (int32_t i = 0; i < scene.slot_capacity; ++i) {
        const RenderSlot* slot = scene.render_slots[i].get();
        if (slot == nullptr || slot->name != name) continue;
        if (kind == 0 || kind == slot_root) return i;
        if (slot->kind == kind) return slot->index;
    }
    return -1;
}

int32_t find_camera(const Scene& scene, const char* name) {
    for (int32_t i = 0; i < scene.camera_capacity; ++i)
        if (scene.cameras[i] != nullptr && scene.cameras[i]->name == name) return i;
    return -1;
}

int32_t find_material(const Scene& scene, const char* name) {
    for (int32_t i = 0; i < scene.material_capacity; ++i)
        if (scene.materials[i] != nullptr && scene.materials[i]->name == name) return i;
    return -1;
}

// The get_free functions reserve nothing: asked twice with no record stored in between, they give
// the same index.
int32_t get_free_object(Scene& scene) {
    return free_entry(scene.objects, scene.object_hint, scene, "MORVIK:GET:OBJECT", "No more objects");
}
int32_t get_free_slot(Scene& scene) {
    return free_entry(scene.render_slots, scene.slot_hint, scene, "MORVIK:GET:RENDER", "No more renderslots");
}
int32_t get_free_light(Scene& scene) {
    return free_entry(scene.lights, scene.light_hint, scene, "MORVIK:GET:LIGHT", "No more lights");
}
int32_t get_free_element(Scene& scene) {
    return free_entry(scene.elements, scene.element_hint, scene, "MORVIK:GET:ELEMENT", "No more elements");
}
int32_t get_free_camera(Scene& scene) {
    return free_entry(scene.cameras, scene.camera_hint, scene, "MORVIK:GET:CAMERA", "No more cameras");
}
int32_t get_free_material(Scene& scene) {
    return free_entry(scene.materials, scene.material_hint, scene, "MORVIK:GET:MATERIAL", "No more materials");
}

// Deletes the children first, then the slot's own record, then the slot. The parent's list is left
// alone, so after a slot is deleted on its own rebuild_hierarchy must run before the next render,
// which would stop at the dead index.
void delete_slot(Scene& scene, int32_t index) {
    if (index < 0 || index >= scene.slot_capacity)
        report_fatal("MORVIK:DELETE:OBJECT", "Object does not exist", scene.name.c_str());
    if (scene.render_slots[index] == nullptr)
        report_fatal("MORVIK:DELETE:OBJECT", "Object is not loaded", scene.name.c_str());

    RenderSlot& slot = *scene.render_slots[index];
    // Taken before the loop because child_count falls as children go; the smaller figure keeps i
    // inside the vector.
    const int32_t count = std::min<int32_t>(slot.child_count, static_cast<int32_t>(slot.children.size()));
    for (int32_t i = 0; i < count; ++i) {
        if (slot.children[i] == -1) continue;
        delete_slot(scene, slot.children[i]);
        slot.children[i] = -1;
        --slot.child_count;
    }
    if (slot.kind == slot_element) delete_element(scene, slot.index, nullptr);
    else if (slot.kind == slot_object) delete_object(scene, slot.index, nullptr);
    else if (slot.kind == slot_light) delete_light(scene, slot.index, nullptr);
    scene.render_slots[index].reset();
}

void delete_object(Scene& scene, int32_t index, const char* detail) {
    free_record(scene.objects, index, &scene.object_hint, "MORVIK:DELETE:OBJECT",
                "Object out of range", "Object does not exist", detail);
}
void delete_light(Scene& scene, int32_t index, const char* detail) {
    free_record(scene.lights, index, &scene.light_hint, "MORVIK:DELETE:LIGHT",
                "Light out of range", "Light does not exist", detail);
}
void delete_element(Scene& scene, int32_t index, const char* detail) {
    free_record(scene.elements, index, nullptr, "MORVIK:DELETE:ELEMENT",
                "Element out of range", "Element does not exist", detail);
}
void delete_camera(Scene& scene, int32_t index, const char* detail) {
    free_record(scene.cameras, index, &scene.camera_hint, "MORVIK:DELETE:CAMERA",
                "Camera out of range", "Camera does not exist", detail);
}
void delete_material(Scene& scene, int32_t index, const char* detail) {
    free_record(scene.materials, index, &scene.material_hint, "MORVIK:DELETE:MATERIAL",
                "Material out of range", "Material does not exist", detail);
}

void init_bounds(Scene& scene, int32_t slot_index, const char* detail) {
    // The kind matters because slot.index is a place in the table of that kind; a light's index
    // would pick an unrelated object.
    if (!valid_slot(scene, slot_index) || scene.render_slots[slot_index]->kind != slot_object)
        report_fatal("MORVIK:INIT:OBJECT", "Object does not exist", detail);
    RenderSlot& slot = *scene.render_slots[slot_index];
    if (slot.index >= scene.object_capacity)
        report_fatal("MORVIK:INIT:OBJECT", "Object out of range", detail);
    if (slot.index < 0 || scene.objects[slot.index] == nullptr)
        report_fatal("MORVIK:INIT:OBJECT", "Object does not exist", detail);

    const SceneObject& object = *scene.objects[slot.index];
    // Both limits start on the wrong side. With no vertices they stay there, leaving a box whose
    // minimum lies above its maximum.
    Vector low = {box_start, box_start, box_start};
    Vector high = {-box_start, -box_start, -box_start};
    for (uint16_t i = 0; i < object.vertex_count && i < object.vertices.size(); ++i) {
        const Vector& p = object.vertices[i].position;
        if (p.x > high.x) high.x = p.x;
        if (p.y > high.y) high.y = p.y;
        if (p.z > high.z) high.z = p.z;
        if (p.x < low.x) low.x = p.x;
        if (p.y < low.y) low.y = p.y;
        if (p.z < low.z) low.z = p.z;
    }
    auto bounds = std::make_unique<Bounds>();
    for (int i = 0; i < 8; ++i) {
        const bool max_x = i == 1 || i == 2 || i == 5 || i == 6;
        const bool max_y = i == 2 || i == 3 || i == 6 || i == 7;
        const bool max_z = i >= 4;
        bounds->corners[i] = {max_x ? high.x : low.x, max_y ? high.y : low.y, max_z ? high.z : low.z};
        bounds->view_corners[i] = {0, 0, 0};
    }
    // An earlier box is freed and replaced. The corners are in the object's own space, so moving
    // the object needs no new call, but changing its vertices does.
    slot.bounds = std::move(bounds);
}

// Builds the child lists from the parent links in three passes: count, size, fill. Run it after
// adding, deleting or re-parenting slots. With slots 4 and 9 under slot 2, slot 2 ends with
// child_count 2 and children {4, 9}.
void rebuild_hierarchy(Scene& scene) {
    for (auto& slot : scene.render_slots) {
        if (slot == nullptr) continue;
        slot->child_count = 0;
        // node_number serves below as the next free position in children, so the value given to
        // make_object is lost and it ends equal to child_count.
        slot->node_number = 0;
        slot->children.clear();
    }
    // A parent link to a slot that no longer exists is left out of every list.
    auto parent_of = [&scene](const RenderSlot& slot) -> RenderSlot* {
        if (slot.has_parent == 0 || !valid_slot(scene, slot.parent)) return nullptr;
        return scene.render_slots[slot.parent].get();
    };
    for (auto& slot : scene.render_slots)
        if (slot != nullptr)
            if (RenderSlot* parent = parent_of(*slot)) ++parent->child_count;
    for (auto& slot : scene.render_slots)
        if (slot != nullptr && slot->child_count > 0) slot->children.resize(slot->child_count);
    // Ascending slot order fixes the order of siblings, and so the order in which render_slot
    // visits them.
    for (int32_t k = 0; k < scene.slot_capacity; ++k) {
        const RenderSlot* slot = scene.render_slots[k].get();
        if (slot == nullptr) continue;
        if (RenderSlot* parent = parent_of(*slot)) parent->children[parent->node_number++] = k;
    }
}
