// "ZANDRIK.3DS": the scene of the camera flight. The camera orbits within
// 660 units of the origin on each axis and always looks near the origin, so
// the scene is built around it, to be read from every side and flown through:
// a rough teal crystal core with white spikes and a blue halo, two rings of
// shards (a flat teal one, a steep deep-blue one), a ring of tall teal crystal
// columns the camera weaves between, and yellow gems drifting in the space
// between. Four flat materials, named the way the engine reads colours from
// names; two lights; no camera (the part brings its own).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forge/forge.h"
#include "forge/scene_shapes.h"
#include "forge/tds_writer.h"

using namespace scene_forge;

namespace {


// Material names: "F", any character, then a colour keyword; the engine
// knows only its fixed keywords, so these pick the show's colours from them:
// the random blue keyword (every face its own mix of green and blue, from
// teal to deep blue, which shows the facets through the translucency), plain
// blue, white, and yellow, the keyword nearest to amber.
const char* const core_material = "F_RANDBLUE";
const char* const spike_material = "F_WHITE";
const char* const flat_ring_material = "F_RANDBLUE";
const char* const steep_ring_material = "F_BLUE";
const char* const column_material = "F_RANDBLUE";
const char* const halo_material = "F_BLUE";
const char* const gem_material = "F_YELLOW";

constexpr int flat_ring_shards = 16;
constexpr int steep_ring_shards = 14;
constexpr int columns = 10;
constexpr int gems = 24;

std::string numbered(const char* stem, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", stem, i);
    return name;
}

V3 on_circle(float radius, float angle, float height) {
    return {radius * cosine(angle), height, radius * sine(angle)};
}

// Rotates p about the x axis by `tilt` radians: the steep ring's plane.
V3 tilted(V3 p, float tilt) {
    return {p.x, p.y * cosine(tilt) - p.z * sine(tilt), p.y * sine(tilt) + p.z * cosine(tilt)};
}

TdsMaterial material(const char* name, TdsColour colour) {
    return {name, {static_cast<uint8_t>(colour.red / 4), static_cast<uint8_t>(colour.green / 4),
                   static_cast<uint8_t>(colour.blue / 4)},
            colour, {230, 230, 230}};
}

// The crystal core and its spikes, one per point of the underlying icosahedron.
void add_core(TdsScene& scene) {
    scene.meshes.push_back(to_tds_mesh("Core", crystal_ball(110, 2, 0.22f, 1), core_material));
    ShapeMesh spikes;
    const ShapeMesh directions = crystal_ball(1, 0, 0, 2);
    for (size_t i = 0; i < directions.vertices.size(); ++i) {
        const V3 d = directions.vertices[i];
        const Frame frame = frame_towards(d * 70, d, 15.0f * i);
        spikes.append(crystal_shard(frame, 5, 150, 16, 100 + i));
    }
    scene.meshes.push_back(to_tds_mesh("CoreSpikes", spikes, spike_material));
}

// Halo: a thin twisted ribbon round the core, tilted across both rings.
void add_halo(TdsScene& scene) {
    constexpr int steps = 48;
    ShapeMesh ribbon;
    const float tilt = -35.0f * pi / 180.0f;
    for (int i = 0; i < steps; ++i) {
        const float angle = 2 * pi * i / steps;
        const float wave = 18.0f * sine(3 * angle);
        const V3 inner = tilted(on_circle(165, angle, wave - 12), tilt);
        const V3 outer = tilted(on_circle(185, angle, wave + 12), tilt);
        ribbon.add_vertex(inner);
        ribbon.add_vertex(outer);
    }
    for (int i = 0; i < steps; ++i) {
        const uint16_t a = static_cast<uint16_t>(2 * i);
        const uint16_t b = static_cast<uint16_t>(2 * ((i + 1) % steps));  // the ribbon closes on itself
        ribbon.add_face(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1));
        ribbon.add_face(a, static_cast<uint16_t>(b + 1), b);
    }
    scene.meshes.push_back(to_tds_mesh("Halo", ribbon, halo_material));
}

// Flat ring: shards lying outward in the horizontal plane, tipped up and down in turn.
void add_flat_ring(TdsScene& scene) {
    for (int i = 0; i < flat_ring_shards; ++i) {
        const float angle = 2 * pi * i / flat_ring_shards;
        const V3 origin = on_circle(250, angle, 0);
        const V3 outward = on_circle(1, angle + 0.35f, (i % 2 == 0) ? 0.45f : -0.45f);
        const Frame frame = frame_towards(origin, outward, 30.0f * i);
        scene.meshes.push_back(to_tds_mesh(numbered("ShardA", i),
                                           crystal_shard(frame, 8, 120, 22, 200 + i), flat_ring_material));
    }
}

// Steep ring: shards round a circle tilted 65 degrees, pointing along it.
void add_steep_ring(TdsScene& scene) {
    const float tilt = 65.0f * pi / 180.0f;
    for (int i = 0; i < steep_ring_shards; ++i) {
        const float angle = 2 * pi * (i + 0.5f) / steep_ring_shards;
        const V3 origin = tilted(on_circle(390, angle, 0), tilt);
        const V3 along = tilted(on_circle(1, angle + pi / 2, 0.2f), tilt);
        const Frame frame = frame_towards(origin, along, 40.0f * i);
        scene.meshes.push_back(to_tds_mesh(numbered("ShardB", i),
                                           crystal_shard(frame, 8, 150, 26, 300 + i), steep_ring_material));
    }
}

// Columns on a wide circle, alternately tall and short, that the flight passes between.
void add_columns(TdsScene& scene) {
    for (int i = 0; i < columns; ++i) {
        const float angle = 2 * pi * (i + 0.25f) / columns;
        const float top = (i % 2 == 0) ? 430.0f : 250.0f;
        const float bottom = (i % 2 == 0) ? -300.0f : -470.0f;
        scene.meshes.push_back(to_tds_mesh(numbered("Column", i),
                                           pillar(on_circle(560, angle, 0), 7, bottom, top, 30, 12, 400 + i),
                                           column_material));
    }
}

// Gems on a loose spiral shell between the rings and the columns.
void add_gems(TdsScene& scene) {
    Jitter jitter(500);
    for (int i = 0; i < gems; ++i) {
        const float height = 1.0f - 2.0f * (i + 0.5f) / gems;
        const float angle = i * 2.39996f;  // golden angle: evenly spread round the shell
        const float across = std::sqrt(1.0f - height * height);
        const float radius = jitter.range(300, 520);
        const V3 centre = {radius * across * cosine(angle), radius * height * 0.9f,
                           radius * across * sine(angle)};
        scene.meshes.push_back(to_tds_mesh(numbered("Gem", i), gem(centre, jitter.range(12, 22), 600 + i),
                                           gem_material));
    }
}

void add_lights(TdsScene& scene) {
    TdsLight sun;
    sun.name = "Sun";
    sun.position = {0, 0, 900};  // file axes: z up
    scene.lights.push_back(sun);
    TdsLight beam;
    beam.name = "Beam";
    beam.position = {600, -600, 600};
    beam.spot = true;
    beam.target = {0, 0, 0};
    beam.hotspot = 30;
    beam.falloff = 45;
    beam.red = 0.6f;
    beam.green = 0.8f;
    scene.lights.push_back(beam);
}

int mesh_index(const TdsScene& scene, const std::string& name) {
    for (size_t i = 0; i < scene.meshes.size(); ++i)
        if (scene.meshes[i].name == name) return static_cast<int>(i);
    std::fprintf(stderr, "zandrik-forge: scene has no mesh %s\n", name.c_str());
    std::exit(1);
}

// One node per named object, ids in the order of the named blocks, so a
// node's parent number is also the named-block number of its parent. The
// spikes hang under the core and three gems form a chain; the spikes blink
// once and one gem hides for a moment.
void add_nodes(TdsScene& scene) {
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        TdsNode node;
        node.id = static_cast<uint16_t>(i);
        node.name = scene.meshes[i].name;
        scene.nodes.push_back(node);
    }
    auto parent = [&scene](const std::string& child, const std::string& parent_name) {
        scene.nodes[mesh_index(scene, child)].parent = static_cast<uint16_t>(mesh_index(scene, parent_name));
    };
    parent("CoreSpikes", "Core");
    parent("Gem01", "Gem00");
    parent("Gem02", "Gem01");
    scene.nodes[mesh_index(scene, "CoreSpikes")].hide = {40, 48};
    scene.nodes[mesh_index(scene, "Gem05")].hide = {70};

    uint16_t id = static_cast<uint16_t>(scene.meshes.size());
    TdsNode sun;
    sun.kind = tds_light_node;
    sun.id = id++;
    sun.name = "Sun";
    sun.position = {{0, {0, 0, 900}}, {50, {300, 300, 800}}, {100, {0, 0, 900}}};
    sun.track_flags = 0x0003;  // loops
    scene.nodes.push_back(sun);
    TdsNode beam;
    beam.kind = tds_spotlight_node;
    beam.id = id++;
    beam.name = "Beam";
    beam.position = {{0, {600, -600, 600}}};
    scene.nodes.push_back(beam);
    TdsNode target;
    target.kind = tds_light_target_node;
    target.id = id++;
    target.name = "Beam";
    target.position = {{0, {0, 0, 0}}, {100, {0, 0, 120}}};
    scene.nodes.push_back(target);
}

TdsScene build_scene() {
    TdsScene scene;
    scene.frames = 100;
    scene.materials = {
        material("F_WHITE", {255, 255, 255}),
        material("F_RANDBLUE", {40, 160, 255}),
        material("F_YELLOW", {255, 255, 0}),
        material("F_BLUE", {0, 0, 255}),
    };
    add_core(scene);
    add_halo(scene);
    add_flat_ring(scene);
    add_steep_ring(scene);
    add_columns(scene);
    add_gems(scene);
    add_lights(scene);
    add_nodes(scene);
    return scene;
}

}  // namespace

std::vector<uint8_t> forge_scene() { return write_3ds(build_scene()); }
