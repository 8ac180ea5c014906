// Shared fixtures of the engine tests: scene files written in code with the
// forge's 3DS writer (or chunk by chunk for broken ones), loaded through the
// real loader from a temporary directory.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/loader.h"
#include "engine/scene.h"
#include "forge/tds_writer.h"
#include "parts/scene3d.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/temp_files.h"


namespace engine_test {

// In the test program's own temporary directory, gone when it exits.
inline std::string temp_path(const std::string& name) { return program_test::program_temp_dir().file(name); }

inline std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    program_test::write_file(path, bytes);
    return path;
}

// The scene the 3D part builds.
inline std::unique_ptr<Scene> part_scene() { return make_scene3d_scene(); }

inline std::unique_ptr<Scene> load_bytes(const std::vector<uint8_t>& bytes, const std::string& name = "fixture.3ds") {
    auto scene = part_scene();
    const std::string path = write_file(name, bytes);
    load_scene(*scene, path.c_str(), "[Element1]", file_type_3ds, 0, 0);
    return scene;
}

// A unit cube: 8 vertices, 12 faces.
inline TdsMesh cube_mesh(const std::string& name, float offset = 0) {
    TdsMesh mesh;
    mesh.name = name;
    for (int i = 0; i < 8; ++i)
        mesh.vertices.push_back({offset + static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                                 static_cast<float>((i >> 2) & 1)});
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.faces.push_back({q[0], q[1], q[2]});
        mesh.faces.push_back({q[0], q[2], q[3]});
    }
    return mesh;
}

inline TdsScene one_mesh_scene(const std::string& name = "Cube") {
    TdsScene scene;
    scene.meshes.push_back(cube_mesh(name));
    return scene;
}

inline const SceneObject& object_named(const Scene& scene, const char* name) {
    const int32_t index = find_slot(scene, name, slot_object);
    if (index < 0) throw std::runtime_error(std::string("no object ") + name);
    return *scene.objects[index];
}

inline int32_t slot_named(const Scene& scene, const char* name) { return find_slot(scene, name, 0); }

// Chunk-level helpers for files the writer would never produce.
inline void named_block(ChunkWriter& out, const std::string& name, uint16_t first_chunk,
                        const std::vector<uint8_t>& body = {}) {
    out.begin(0x4000);
    out.name(name);
    out.begin(first_chunk);
    for (uint8_t b : body) out.u8(b);
    out.end();
    out.end();
}

}  // namespace engine_test
