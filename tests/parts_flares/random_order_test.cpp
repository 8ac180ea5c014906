// The shared generator is drawn in a fixed order while the parts load: the
// opening's 6072 values, then the 3D scene's (face colours while its scene
// loads, then one per logo pixel), then the flares' ray ends. Real data files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene.h"
#include "parts/flares.h"
#include "parts/parts.h"
#include "parts/scene3d.h"
#include "shell/globals.h"
#include "shell/random.h"

using namespace flares;

namespace {

constexpr int opening_draws = 6072;

void skip_draws(int count) {
    for (int i = 0; i < count; ++i) zandrik::random();
}

// Draws the 3D scene makes while it loads: three per face of a material
// group (red, green, blue) and one per logo pixel off the centre lines.
int expected_scene3d_draws(const Scene3dData& data) {
    int draws = 0;
    for (const auto& object : data.scene->objects) {
        if (!object) continue;
        for (const Face& face : object->faces)
            if (face.material >= 0) draws += 3;
    }
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column)
            if (data.picture[row * screen_width + column] != 0 && column != 160 && row != 100) ++draws;
    return draws;
}

TEST(RandomOrder, SceneThenFlaresFollowTheOpening) {
    zandrik::reset_random_for_tests();
    skip_draws(opening_draws);
    scene3d_part.init();
    const uint32_t after_scene3d = zandrik::random();
    const int scene3d_draws = expected_scene3d_draws(scene3d_data());
    EXPECT_GT(scene3d_draws, 0);

    zandrik::reset_random_for_tests();
    skip_draws(opening_draws + scene3d_draws);
    EXPECT_EQ(zandrik::random(), after_scene3d);

    // The ray ends from the values right after the 3D scene's.
    zandrik::reset_random_for_tests();
    skip_draws(opening_draws + scene3d_draws);
    std::vector<uint32_t> values(2 * ray_count);
    for (uint32_t& v : values) v = zandrik::random();

    zandrik::reset_random_for_tests();
    skip_draws(opening_draws + scene3d_draws);
    flares_part.init();
    const Ray* rays = flares_data().rays.get();
    for (int k : {0, 1, 255, 512, 1023}) {
        const int degrees = (360 * k) >> 10;
        const double radians = degrees * 3.141592654 * 0.005555555555555555;
        const double unit = 0.000030518509447574615;
        const int far_x = static_cast<int>(values[2 * k] * 640 * unit - 320 + 320 * std::sin(radians) + 160);
        const int far_y = static_cast<int>(values[2 * k + 1] * 640 * unit - 320 + 200 * std::cos(radians) + 100);
        EXPECT_EQ(rays[k].far_x, far_x) << "ray " << k;
        EXPECT_EQ(rays[k].far_y, far_y) << "ray " << k;
    }
    flares_part.release();
    scene3d_part.release();
}

}  // namespace
