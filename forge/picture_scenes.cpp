// Scene pictures: the crystal spires under the fog, the geode the rings of
// dots light up, and the ten frames of the turning crystal.
#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"
#include "forge/art_solid.h"
#include "forge/picture_kit.h"
#include "forge/picture_recipes.h"

namespace pictures {

namespace {

using art::Point;
using art::Rgb;

constexpr int width = 320, height = 200;
constexpr float tau = 6.2831853f;

const art::Gradient amber_crystal = {
    {0.0f, {10, 3, 1}}, {0.35f, {34, 14, 3}}, {0.7f, {58, 36, 10}}, {0.9f, {63, 52, 30}}, {1.0f, kit::white}};

}  // namespace

Picture draw_fog_background() {
    // The fog part shows this at a quarter of its strength, so it is drawn
    // bright: a teal dusk, a ringed moon and spires of crystal.
    const art::Gradient sky = {{0.0f, {6, 14, 34}}, {0.6f, {14, 34, 50}}, {1.0f, {34, 54, 58}}};
    art::Image image(width, height);
    // The moon's halo in flat bands, warmer towards the moon.
    const Rgb bands[] = {{18, 40, 54}, {26, 44, 52}, {36, 46, 46}, {48, 46, 38}};
    image.paint([&](float x, float y) {
        const float dx = x - 160, dy = y - 58;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r < 24) return art::mix(Rgb{63, 56, 40}, kit::white, art::smoothstep(24, 10, r));
        if (r < 38 && r > 33) return Rgb{60, 50, 26};
        const int band = r < 46 ? 3 : r < 58 ? 2 : r < 72 ? 1 : r < 90 ? 0 : -1;
        const Rgb c = art::sample(sky, y / height);
        return band < 0 ? c : art::mix(c, bands[band], 0.5f + 0.12f * band);
    });
    art::Rng rng(404);
    const art::Gradient far_crystal = {{0.0f, {6, 18, 30}}, {0.5f, {12, 30, 42}}, {1.0f, {30, 48, 56}}};
    for (int rank = 0; rank < 3; ++rank) {
        art::Layer spires(width, height, 4);
        const int count = 9 - rank * 2;
        for (int i = 0; i < count; ++i) {
            const float slot = (i + rng.range(0.1f, 0.9f)) * width / count;
            const float w = rng.range(14, 26) + rank * 10;
            const float tip = rng.range(40, 110) + rank * 30;
            kit::draw_monolith(spires, {slot - w / 2, slot + w / 2, tip, tip + w * 0.9f, height + 2.0f},
                               rank == 2 ? 1.0f : 0.0f, rank == 0 ? far_crystal : kit::ice_crystal);
        }
        spires.composite(image, rank == 0 ? 0.75f : 1.0f);
    }
    art::PaletteBuilder p;
    p.add_ramp(kit::ice_crystal, 64);
    p.add_ramp(far_crystal, 32);
    p.add_ramp(sky, 40);
    p.add_ramp({{0.0f, {14, 34, 50}}, {0.5f, {44, 44, 36}}, {1.0f, {63, 56, 40}}}, 40);
    p.add_ramp({{0.0f, {20, 16, 14}}, {0.5f, kit::amber}, {1.0f, kit::white}}, 40);
    p.add_ramp({{0.0f, {3, 12, 22}}, {1.0f, {10, 8, 10}}}, 16);
    return kit::indexed(image, p);
}

// The geode's crystals stop at ice: the flares part's levels add the white.
const art::Gradient geode_crystal = {{0.0f, {1, 5, 12}}, {0.4f, {4, 18, 28}}, {0.8f, {16, 40, 50}}, {1.0f, {36, 54, 60}}};

Picture draw_glow_picture() {
    // A geode split open: crystals of ice round the rim, their points turned
    // to a core of amber, in dark rock. The rings of dots light it in spots.
    art::Image image(width, height);
    image.paint([&](float x, float y) {
        const float dx = (x - 160) / 150, dy = (y - 100) / 92;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > 1) {
            const float grain = art::periodic_fbm(x / 320, y / 200, 6, 3, 3);
            return art::mix(Rgb{4, 3, 4}, Rgb{16, 12, 12}, grain * std::max(0.0f, 1.6f - r));
        }
        // The agate rim: thin bands of teal and blue.
        if (r > 0.88f) {
            const int band = static_cast<int>((r - 0.88f) / 0.024f);
            return band % 2 == 0 ? Rgb{6, 20, 26} : Rgb{3, 8, 18};
        }
        // The glowing heart.
        if (r < 0.16f) return art::sample(amber_crystal, 1 - r / 0.16f * 0.55f);
        // Cells on the (angle, radius) plane come out as wedges pointing inwards.
        const float turn = portable::atan2(dy, dx) / tau + 0.5f;
        const art::Voronoi cell = art::periodic_voronoi(turn, r * 0.3f, 26, 21);
        if (cell.second - cell.nearest < 0.07f) return Rgb{2, 4, 8};
        const float angle = portable::atan2(dy, dx) + ((cell.id % 97) / 97.0f - 0.5f) * 0.9f;
        const Point inward{-portable::cos(angle), -portable::sin(angle)};
        const float side = cell.towards.x - 0.5f * cell.towards.y;
        const Point face = side > 0 ? Point{inward.y, -inward.x} : Point{-inward.y * 0.6f, inward.x * 0.6f};
        const Rgb ice = kit::crystal_shade(face, geode_crystal, 0.6f);
        const Rgb warm = kit::crystal_shade(face, amber_crystal, 0.0f);
        return art::mix(warm, ice, art::smoothstep(0.2f, 0.6f, r));
    });
    art::PaletteBuilder p;
    p.add_ramp(geode_crystal, 72);
    p.add_ramp(amber_crystal, 64);
    p.add_ramp({{0.0f, {10, 6, 4}}, {1.0f, {18, 40, 48}}}, 40);
    p.add_ramp({{0.0f, {2, 2, 3}}, {1.0f, {18, 14, 12}}}, 24);
    p.add_ramp({{0.0f, {3, 8, 18}}, {1.0f, {6, 20, 26}}}, 4);
    return kit::indexed(image, p);
}

namespace {

// The turning crystal, darker than the lettering so its faces part clearly.
const art::Gradient deep_crystal = {
    {0.0f, {1, 3, 10}}, {0.4f, {3, 14, 26}}, {0.7f, {10, 34, 46}}, {0.88f, {30, 54, 62}}, {1.0f, kit::white}};

// The background from the dark edge (0) through the rays (1) into the glow
// behind the crystal (1.6).
const art::Gradient sequence_background = {
    {0.0f, {1, 2, 8}}, {0.5f, {4, 10, 26}}, {1.0f, {10, 22, 40}}, {1.3f, {34, 30, 30}}, {1.6f, {63, 46, 18}}};

art::PaletteBuilder sequence_palette() {
    art::PaletteBuilder p;
    p.add_ramp(deep_crystal, 80);
    p.add_ramp(amber_crystal, 48);
    p.add_ramp({{0.0f, {1, 2, 8}}, {0.5f, {4, 10, 26}}, {1.0f, {10, 22, 40}}}, 56);
    p.add_ramp({{0.0f, {10, 22, 40}}, {0.5f, {34, 30, 30}}, {1.0f, {63, 46, 18}}}, 40);
    p.add_ramp({{0.0f, {1, 2, 8}}, {1.0f, {0, 0, 0}}}, 8);
    return p;
}

// The background of frame `phase`: rays turning over a nebula that stays put.
art::Image sequence_background_at(float phase) {
    art::Image image(width, height);
    image.paint([&](float x, float y) {
        const float dx = x - 160, dy = y - 100;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float angle = portable::atan2(dy, dx) - phase * tau / 12;
        const float ray = portable::cos(angle * 12) > 0 ? 1.0f : 0.0f;
        const float fall = std::max(0.0f, 1 - r / 210);
        // A nebula that stays put while the rays turn over it.
        const float cloud = art::periodic_fbm(x / 320, y / 200, 3, 4, 8) - 0.5f;
        const float t = art::clamp01(fall * (0.55f + 0.45f * ray) + 0.35f * cloud * (0.4f + fall));
        const float glow = std::max(0.0f, 1 - r / 150);
        return art::sample(sequence_background, t + 0.75f * glow * glow * glow);
    });
    return image;
}

// The shards' path: a thin ellipse through their orbit, behind everything.
void draw_shard_path(art::Layer& layer, const solid::Camera& camera) {
    std::vector<Point> path_outer, path_inner;
    for (int i = 0; i <= 96; ++i) {
        const float a = i * tau / 96;
        const solid::Vec3 at{2.6f * portable::cos(a), 0.9f * portable::sin(a) - 0.2f, -6.2f + 2.0f * portable::sin(a)};
        const float k = camera.focal / -at.z;
        path_outer.push_back({camera.centre.x + at.x * k, camera.centre.y + at.y * k - 0.6f});
        path_inner.push_back({camera.centre.x + at.x * k, camera.centre.y + at.y * k + 0.6f});
    }
    std::vector<Point> path(path_outer);
    path.insert(path.end(), path_inner.rbegin(), path_inner.rend());
    layer.fill(path, Rgb{14, 28, 44});
}

// Sparkles that turn with the rays.
void draw_turning_sparkles(art::Layer& layer, float phase) {
    art::Rng rng(99);
    for (int i = 0; i < 14; ++i) {
        const float a = rng.range(0, tau) + phase * tau / 12, d = rng.range(60, 170);
        const Point c{160 + d * portable::cos(a), 100 + d * 0.7f * portable::sin(a)};
        const float r = rng.range(3, 7), t = 0.6f;
        layer.fill({{c.x, c.y - r}, {c.x + t, c.y - t}, {c.x + r, c.y}, {c.x + t, c.y + t}, {c.x, c.y + r},
                    {c.x - t, c.y + t}, {c.x - r, c.y}, {c.x - t, c.y - t}},
                   kit::ice);
    }
}

}  // namespace

Picture draw_sequence_frame(int n) {
    // Frame n of ten: the crystal turns a tenth of its sixfold symmetry, the
    // rays behind it a tenth of their spacing and the three shards round it a
    // tenth of a third of a turn, so frame 10 leads back into frame 1.
    const float phase = (n - 1) / 10.0f;
    art::Image image = sequence_background_at(phase);
    const solid::Solid crystal = solid::quartz(0.78f, 1.25f, 2.25f);
    const solid::Camera camera{250, {160, 100}};
    struct Placed {
        solid::Pose pose;
        bool warm;
    };
    std::vector<Placed> solids;
    solids.push_back({{phase * tau / 6, -0.28f, 0.3f, {0, 0, -6.6f}, 1.0f}, false});
    for (int k = 0; k < 3; ++k) {
        const float orbit = (phase / 3 + k / 3.0f) * tau;
        const solid::Vec3 at{2.6f * portable::cos(orbit), 0.9f * portable::sin(orbit) - 0.2f, -6.2f + 2.0f * portable::sin(orbit)};
        solids.push_back({{orbit * 2, 0.8f, 0.6f + k, at, 0.28f}, true});
    }
    std::stable_sort(solids.begin(), solids.end(),
                     [](const Placed& a, const Placed& b) { return solid::depth(a.pose) < solid::depth(b.pose); });
    art::Layer layer(width, height, 4);
    draw_shard_path(layer, camera);
    draw_turning_sparkles(layer, phase);
    for (const Placed& s : solids)
        solid::draw(layer, crystal, s.pose, camera, [&](solid::Vec3 nrm) {
            return kit::crystal_shade_3d(nrm.x, nrm.y, nrm.z, s.warm ? amber_crystal : deep_crystal);
        });
    layer.composite(image);
    return kit::indexed(image, sequence_palette());
}

}  // namespace pictures
