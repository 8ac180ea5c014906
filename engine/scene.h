// MORVIK's chief header: the Scene with its fixed-capacity tables of mesh
// objects, cameras, lights, elements and materials, the render-slot tree that
// ties them together by name, and the registry operations that make, find and
// free them. Every failure is fatal through report_fatal with a tag of the form
// "MORVIK:VERB:NOUN". The Scene owns every record in its tables; each record
// owns its name and arrays. A table entry that is null is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

constexpr const char* engine_version = "3.0.1";

// Kinds of render slot. Cameras (kind 4) never get a slot: they live only in
// the camera table, and make_object refuses the kind.
constexpr uint8_t slot_root = 1;
constexpr uint8_t slot_element = 2;
constexpr uint8_t slot_object = 3;
constexpr uint8_t slot_camera = 4;
constexpr uint8_t slot_light = 6;

// An object capacity below 1 asks for this many.
constexpr int32_t default_object_capacity = 256;

// ---- Keyframe tracks (filled by the 3DS loader, read by nothing else) ----

// Spline parameters of one key; a parameter the key does not carry is 0.
struct KeySpline {
    float tension, bias, continuity, ease_to, ease_from;
};

constexpr uint8_t loop_single = 0;
constexpr uint8_t loop_repeat = 1;
constexpr uint8_t loop_loop = 2;

// Keys with a value each: Vector for position and scale, float (degrees) for
// roll and field of view. No keys: key_count 0 and empty arrays.
template <class Value>
struct Track {
    int32_t key_count = 0;
    std::vector<int32_t> frames;
    std::vector<KeySpline> splines;
    std::vector<Value> values;
    uint8_t loop_mode = loop_single;
};
using VectorTrack = Track<Vector>;
using AngleTrack = Track<float>;

struct HideTrack {
    int32_t key_count = 0;
    std::vector<int32_t> frames;
    uint8_t loop_mode = loop_single;
};

// ---- Records ----

// One projected vertex: camera space x, y, z, then the screen position in
// pixels (column 0 left, row 0 top) and 1 / z.
struct ViewVertex {
    float x, y, z;
    float screen_x, screen_y;
    float inv_z;
};

struct RenderSlot {
    std::string name;         // unique among the scene's slots
    uint8_t kind = 0;         // slot_root, slot_element, slot_object or slot_light
    int32_t index = -1;       // the record's index in the table of its kind; unused for the root
    int32_t node_number = -1; // named-block number during a 3DS load; child fill counter in rebuild_hierarchy
    uint8_t has_parent = 0;   // 0 root, 1 made by make_object, 2 hung under a load's element
    int32_t parent = -1;      // render-slot index of the parent
    std::unique_ptr<Bounds> bounds;  // object slots, after init_bounds
    int16_t child_count = 0;
    std::vector<int32_t> children;   // ascending slot indices; -1 once that child is deleted
};

struct Vertex {
    Vector position;
    Vector spare;  // never filled
};

struct MappingCoord {
    float u, v;  // texels (file value times 256)
};

struct Face {
    int32_t a = 0, b = 0, c = 0;  // vertex indices, each below the object's vertex_count
    float uv[6] = {};             // u, v of corners a, b, c in texels
    float red = 0, green = 0, blue = 0;  // 0..255
    int32_t material = -1;        // index into Scene::materials, -1 for none
};

struct SceneObject {
    uint16_t vertex_count = 0;
    uint16_t face_count = 0;
    std::vector<Vertex> vertices;
    std::vector<ViewVertex> view_vertices;  // written by draw_object
    std::vector<Face> faces;
    std::vector<MappingCoord> mapping;      // only while the object is read
    Matrix matrix = identity_matrix;        // local matrix, never changed
    Matrix view_matrix = identity_matrix;   // written by the render pipeline
    int32_t slot = -1;
    VectorTrack position_track, scale_track;
    HideTrack hide_track;
};

struct Camera {
    std::string name;
    Vector position = {0, 0, 0};
    float roll = 0;    // degrees
    float fov = 0;     // degrees
    Vector target = {0, 0, 0};
    float scale_x = 0, scale_y = 0;  // projection factors, written by prepare_camera
    float aspect = 0.75f;
    VectorTrack position_track;
    AngleTrack roll_track, fov_track;
    Matrix view_matrix = identity_matrix;  // written by prepare_camera
};

struct Light {
    VectorTrack position_track;
    Vector position = {0, 0, 0};
    uint8_t spot = 0;  // 1 once a spotlight chunk was read
    Vector target = {0, 0, 0};
    VectorTrack target_track;
    float hotspot = 0, falloff = 0;  // degrees
    int32_t slot = -1;
};

struct Element {
    Matrix matrix = identity_matrix;  // written by the render pipeline, read by nothing
    int32_t slot = -1;
};

struct Material {
    std::string name;
    float base_red = 128, base_green = 128, base_blue = 128;
    float spread_red = 0, spread_green = 0, spread_blue = 0;
    uint8_t flat = 0;
};

// ---- The scene ----

struct Scene {
    // Prints the engine banner (first scene of the run only), creates the
    // empty tables and the root slot (slot 0, named like the scene).
    Scene(const char* name, int32_t object_capacity, int32_t camera_capacity,
          int32_t light_capacity, int32_t element_capacity, int32_t material_capacity);
    // Deletes the slot tree from the root, then every camera and material.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::string name;
    int32_t object_capacity = 0, object_hint = 0;
    int32_t camera_capacity = 0, camera_hint = 0;
    int32_t active_camera = -1;
    int32_t light_capacity = 0, light_hint = 0;
    int32_t element_capacity = 0, element_hint = 0;
    int32_t material_capacity = 0, material_hint = 0;
    int32_t view_width = 320, view_height = 200;
    int32_t center_x = 160, center_y = 100;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<std::unique_ptr<Element>> elements;
    std::vector<std::unique_ptr<Material>> materials;
    uint16_t* frame_buffer = nullptr;  // 320x200 RGB565, set by the scene's owner before rendering
    int32_t slot_capacity = 0, slot_hint = 0;  // objects + cameras + lights + elements
    std::vector<std::unique_ptr<RenderSlot>> render_slots;
};

// Prints " \376 Initializing MORVIK 3d-engine 3.0.1\r\n" on its first call of the run.
void print_engine_banner();

// Creates a slot (and its object, light or element record) hung under the
// root; returns the slot index. Fatal when the name is taken or kind is 4.
int32_t make_object(Scene& scene, const char* name, uint8_t kind, int32_t node_number);
// Creates a camera (fov of a 45 mm lens, aspect 0.75) and makes it the active one.
int32_t make_camera(Scene& scene, const char* name);
// Creates a material, or re-creates the one of that name in place. A name
// "F?KEYWORD" (any second character) is flat with the keyword's base colour
// and random spread: BLUE, YELLOW, RED, WHITE, GREY, RANDRED, RANDBLUE,
// RANDYELLOW; an unknown keyword is black. Other names: grey 128, not flat.
int32_t make_material(Scene& scene, const char* name);

// Kind 0 or 1: the lowest slot index with that name. Another kind: the table
// index of the first slot of that kind and name. -1 when nothing matches.
int32_t find_slot(const Scene& scene, const char* name, uint8_t kind);
int32_t find_camera(const Scene& scene, const char* name);    // -1 if none
int32_t find_material(const Scene& scene, const char* name);  // -1 if none

// A free index: the hint when its entry is empty, else the lowest empty one.
// Fatal "No more ..." with the scene's name when the table is full.
int32_t get_free_object(Scene& scene);
int32_t get_free_slot(Scene& scene);
int32_t get_free_light(Scene& scene);
int32_t get_free_element(Scene& scene);
int32_t get_free_camera(Scene& scene);
int32_t get_free_material(Scene& scene);

// Deletes a slot with all its descendants (depth first) and their records.
void delete_slot(Scene& scene, int32_t slot);
// Free one record; fatal when the index is out of range or the entry empty.
void delete_object(Scene& scene, int32_t index, const char* detail);
void delete_light(Scene& scene, int32_t index, const char* detail);
void delete_element(Scene& scene, int32_t index, const char* detail);
void delete_camera(Scene& scene, int32_t index, const char* detail);
void delete_material(Scene& scene, int32_t index, const char* detail);

// Computes the bounding box of the object in `slot` from its vertices (an
// object without vertices gets an inverted box). Fatal "MORVIK:INIT:OBJECT".
void init_bounds(Scene& scene, int32_t slot, const char* detail = nullptr);

// Rebuilds every slot's children list from the parent links, ascending;
// leaves each node_number equal to the child count. Run after every 3DS load.
void rebuild_hierarchy(Scene& scene);
