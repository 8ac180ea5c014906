// zandrik-fuzz-seeds: writes the seed corpora of the fuzz targets into
// <out>/pcx, <out>/scene and <out>/module. The seeds are the real data files
// beside the programs (every archive entry with the call its part makes) and
// small files built here with the forge's writers, each reaching a few more
// of the loaders' paths.
//
// usage: zandrik-fuzz-seeds <directory of the data files> <out>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forge/pcx_writer.h"
#include "forge/tds_writer.h"
#include "forge/xm_writer.h"
#include "fuzz/pcx_calls.h"
#include "resources/archive.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zandrik-fuzz-seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_seed(const fs::path& directory, const std::string& name, const Bytes& bytes) {
    fs::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "zandrik-fuzz-seeds: cannot write %s\n", (directory / name).c_str());
        std::exit(1);
    }
}

// The header's picture size: (xmax - xmin + 1) * (ymax - ymin + 1).
uint32_t header_pixels(const Bytes& entry) {
    auto word = [&](int at) { return static_cast<uint32_t>(entry[at] | entry[at + 1] << 8); };
    return (word(8) - word(4) + 1) * (word(10) - word(6) + 1);
}

// Every entry of the archive once per call that decodes its whole picture.
void write_pcx_seeds(const Bytes& archive, const fs::path& out) {
    uint32_t offset = 0;
    for (const ArchiveEntry& row : archive_directory) {
        const Bytes entry(archive.begin() + offset, archive.begin() + offset + row.size);
        offset += static_cast<uint32_t>(row.size);
        for (int call = 0; call < zandrik_fuzz::pcx_call_count; ++call) {
            if (zandrik_fuzz::pcx_calls[call].pixel_count != header_pixels(entry)) continue;
            Bytes seed{static_cast<uint8_t>(call)};
            seed.insert(seed.end(), entry.begin(), entry.end());
            write_seed(out, std::string(row.name) + "." + std::to_string(call), seed);
        }
    }
    // A 2x2 picture with a run and literals, and with the run flag as a value.
    pcx::Picture small;
    small.width = small.height = 2;
    small.pixels = {7, 7, 0xC5, 1};
    for (int i = 0; i < 768; ++i) small.palette[i] = static_cast<uint8_t>(i % 64);
    int small_call = 0;
    while (zandrik_fuzz::pcx_calls[small_call].pixel_count != 4) ++small_call;
    Bytes seed{static_cast<uint8_t>(small_call)};
    const Bytes coded = pcx::encode(small);
    seed.insert(seed.end(), coded.begin(), coded.end());
    write_seed(out, "small.pcx", seed);
}

TdsMesh cube(const std::string& name, float offset) {
    TdsMesh mesh;
    mesh.name = name;
    for (int i = 0; i < 8; ++i)
        mesh.vertices.push_back({offset + static_cast<float>((i & 1) * 40), static_cast<float>(((i >> 1) & 1) * 40),
                                 static_cast<float>(((i >> 2) & 1) * 40)});
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.faces.push_back({q[0], q[1], q[2]});
        mesh.faces.push_back({q[0], q[2], q[3]});
    }
    for (int i = 0; i < 8; ++i) mesh.mapping.push_back({(i & 1) * 0.5f, ((i >> 1) & 1) * 0.25f, 0});
    return mesh;
}

void write_scene_seeds(const fs::path& bin, const fs::path& out) {
    write_seed(out, "ZANDRIK.3DS", read_file(bin / "ZANDRIK.3DS"));

    TdsScene one;
    one.meshes.push_back(cube("Cube", 0));
    one.meshes[0].groups.push_back({"F.RANDRED", {0, 1, 2, 3, 4, 5}});
    one.meshes[0].groups.push_back({"F.WHITE", {6, 7, 8, 9, 10, 11}});
    write_seed(out, "cube.3ds", write_3ds(one));

    // Two meshes hung one under the other, a spotlight, a camera, and the
    // keyframer's object and light nodes with position, scale and hide tracks.
    TdsScene full;
    full.materials.push_back({"F.BLUE", {0, 0, 255}, {0, 0, 255}, {255, 255, 255}});
    full.meshes.push_back(cube("Hub", 0));
    full.meshes.push_back(cube("Arm", 60));
    full.meshes[1].groups.push_back({"F.BLUE", {0, 1}});
    full.meshes[1].smoothing.assign(full.meshes[1].faces.size(), 1);
    TdsLight lamp;
    lamp.name = "Lamp";
    lamp.position = {100, 100, 100};
    lamp.spot = true;
    lamp.target = {0, 0, 0};
    lamp.hotspot = 20;
    lamp.falloff = 40;
    full.lights.push_back(lamp);
    full.cameras.push_back({"Eye", {0, -300, 50}, {0, 0, 0}, 5, 35});
    TdsNode hub;
    hub.id = 0;
    hub.name = "Hub";
    hub.position = {{0, {0, 0, 0}}, {50, {10, 0, 0}}};
    hub.scale = {{0, {1, 1, 1}}};
    hub.hide = {10, 20};
    hub.track_flags = 3;
    TdsNode arm;
    arm.id = 1;
    arm.name = "Arm";
    arm.parent = 0;
    TdsNode light;
    light.kind = tds_spotlight_node;
    light.id = 2;
    light.name = "Lamp";
    light.position = {{0, {100, 100, 100}}, {100, {0, 100, 100}}};
    TdsNode target;
    target.kind = tds_light_target_node;
    target.id = 3;
    target.name = "Lamp";
    target.position = {{0, {0, 0, 0}}};
    full.nodes = {hub, arm, light, target};
    write_seed(out, "nodes.3ds", write_3ds(full));
}

Bytes small_module() {
    xm::Module module;
    module.name = "seed";
    module.channels = 4;
    module.restart_position = 1;
    module.default_speed = 3;
    xm::Sample tone;
    tone.name = "sine";
    for (int i = 0; i < 32; ++i)
        tone.data.push_back(static_cast<int16_t>(9000 * std::sin(i * 2 * 3.14159265358979 / 32)));
    tone.loop = xm::LoopType::forward;
    tone.loop_length = 32;
    xm::Instrument instrument;
    instrument.name = "tone";
    instrument.samples.push_back(tone);
    module.instruments.push_back(instrument);
    // Two patterns: sync commands in several channels, two on one row.
    for (int p = 0; p < 2; ++p) {
        xm::Pattern pattern;
        pattern.rows = 4 + 4 * p;
        pattern.cells.resize(pattern.rows * module.channels);
        pattern.at(0, 0, module.channels) = {49, 1, 0x40, 0, 0};
        pattern.at(1, 1, module.channels) = {0, 0, 0, xm::sync_effect, static_cast<uint8_t>(0xC1 + p)};
        pattern.at(1, 3, module.channels) = {0, 0, 0, xm::sync_effect, 0xB0};
        pattern.at(2, 2, module.channels) = {0, 0, 0, xm::sync_effect, 0x01};
        module.patterns.push_back(pattern);
    }
    module.orders = {0, 1, 0, 1};
    return xm::write_module(module);
}

// The module's header and patterns, without its instruments: the part the
// sync table is made of, at a twentieth of the size, so the fuzzer runs fast.
Bytes patterns_only(Bytes xm) {
    auto u16 = [&](std::size_t at) { return static_cast<uint32_t>(xm[at] | xm[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    constexpr std::size_t header_start = 60, pattern_count_at = 70, instrument_count_at = 72;
    std::size_t at = header_start + u32(header_start);
    for (uint32_t pattern = 0; pattern < u16(pattern_count_at) && at + 9 <= xm.size(); ++pattern)
        at += u32(at) + u16(at + 7);  // pattern header length, then its packed data
    xm.resize(std::min(at, xm.size()));
    xm[instrument_count_at] = xm[instrument_count_at + 1] = 0;
    return xm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zandrik-fuzz-seeds <directory of the data files> <out>\n");
        return 1;
    }
    const fs::path bin = argv[1], out = argv[2];
    write_pcx_seeds(read_file(bin / archive_file_name), out / "pcx");
    write_scene_seeds(bin, out / "scene");
    write_seed(out / "module", "ZANDRIK.XM.patterns", patterns_only(read_file(bin / "ZANDRIK.XM")));
    write_seed(out / "module", "small.xm", small_module());
    return 0;
}
