// Triangles found by fuzzing the renderer with scene files, drawn directly.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rasterizer.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "shell/globals.h"

namespace {

ViewVertex at_screen(float x, float y) { return ViewVertex{0, 0, 100, x, y, 0.01f}; }

// A triangle from far above the screen to far below it: both its rows were
// held to 2^30, and their difference overflowed 32 bits (a sanitizer report;
// without one, the upper part covering the whole screen was not drawn).
TEST(RasterizerFindings, TriangleSpanningBillionsOfRowsIsDrawn) {
    Scene scene("Findings", 1, 1, 1, 1, 1);
    std::vector<uint16_t> frame(screen_pixels, 0);
    scene.frame_buffer = frame.data();
    Face face;
    face.red = face.green = face.blue = 255;
    fill_triangle(scene, face, at_screen(10, -2e9f), at_screen(300, 2e9f), at_screen(10, 3e9f));
    EXPECT_NE(frame[100 * screen_width + 50], 0) << "the part of the triangle on screen was not drawn";
    EXPECT_EQ(frame[100 * screen_width + 5], 0) << "left of both edges";
}

}  // namespace
