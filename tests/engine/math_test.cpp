// Vector and matrix operations and the lens table.
#include <gtest/gtest.h>

#include "engine/math.h"
#include "engine/scene.h"

namespace {

// Checks the engine's matrices of three rows and four columns, the fourth being the translation.
// Products, translations and box corners are compared with what transform_point gives for the same
// points, so that function's convention carries the other tests. The matrices below are shared by
// those tests: twelve different values, a quarter turn about z with a shift, and a scale that
// mirrors z. Vector helpers and lenses are checked against fixed numbers.
const Matrix some_matrices[] = {
    {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
    {{{0, -1, 0, 100}, {1, 0, 0, -50}, {0, 0, 1, 0.5f}}},
    {{{0.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -3, 7}}},
};

void expect_same(const Matrix& a, const Matrix& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(a.m[r][c], b.m[r][c]) << "element " << r << "," << c;
}

TEST(Math, IdentityIsNeutralOnBothSides) {
    for (const Matrix& m : some_matrices) {
        Matrix left, right;
        matrix_multiply(identity_matrix, m, left);
        matrix_multiply(m, identity_matrix, right);
        expect_same(left, m);
        expect_same(right, m);
    }
}

TEST(Math, ProductAppliesTheRightFactorFirst) {
    const Matrix& a = some_matrices[1];
    const Matrix& b = some_matrices[2];
    Matrix ab;
    matrix_multiply(a, b, ab);
    // Through b the point becomes (1.5, -4, -8), then through a (104, -48.5, -7.5). The other
    // order would give (51, -94, -9.5), so a swapped product cannot pass.
    const Vector p = {3, -2, 5};
    Vector via_b, both, direct;
    transform_point(p, b, via_b);
    transform_point(via_b, a, both);
    transform_point(p, ab, direct);
    EXPECT_FLOAT_EQ(direct.x, both.x);
    EXPECT_FLOAT_EQ(direct.y, both.y);
    EXPECT_FLOAT_EQ(direct.z, both.z);
}

TEST(Math, OriginGoesToTheTranslationColumn) {
    for (const Matrix& m : some_matrices) {
        Vector out;
        transform_point({0, 0, 0}, m, out);
        EXPECT_FLOAT_EQ(out.x, m.m[0][3]);
        EXPECT_FLOAT_EQ(out.y, m.m[1][3]);
        EXPECT_FLOAT_EQ(out.z, m.m[2][3]);
    }
}

TEST(Math, TranslateByZeroCopiesAndByTMovesTheOrigin) {
    for (const Matrix& m : some_matrices) {
        Matrix out;
        matrix_translate({0, 0, 0}, m, out);
        expect_same(out, m);

        const Vector t = {1, -4, 2};
        matrix_translate(t, m, out);
        Vector moved, expected;
        transform_point({0, 0, 0}, out, moved);
        // The shift is applied before m, along m's own axes: with the quarter turn, (1, -4, 2)
        // ends at (104, -49, 2.5).
        transform_point(t, m, expected);
        EXPECT_FLOAT_EQ(moved.x, expected.x);
        EXPECT_FLOAT_EQ(moved.y, expected.y);
        EXPECT_FLOAT_EQ(moved.z, expected.z);
    }
}

TEST(Math, CornersFollowTheMatrix) {
    Bounds bounds;
    for (int i = 0; i < 8; ++i) bounds.corners[i] = {float(i), float(2 * i), float(-i)};
    transform_corners(bounds, some_matrices[1]);
    for (int i = 0; i < 8; ++i) {
        Vector expected;
        transform_point(bounds.corners[i], some_matrices[1], expected);
        EXPECT_FLOAT_EQ(bounds.view_corners[i].x, expected.x);
        EXPECT_FLOAT_EQ(bounds.view_corners[i].y, expected.y);
        EXPECT_FLOAT_EQ(bounds.view_corners[i].z, expected.z);
    }
}

TEST(Math, VectorHelpers) {
    Vector v = {1, 2, 3};
    swap_yz(v);
    EXPECT_EQ(v.y, 3);
    EXPECT_EQ(v.z, 2);
    swap_yz(v);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 3);

    Vector d, n;
    // The difference is (3, 4, 0), hence the length 5.
    vector_subtract({4, 6, 3}, {1, 2, 3}, d);
    EXPECT_FLOAT_EQ(vector_length(d), 5.0f);
    vector_negate(d, n);
    EXPECT_EQ(n.x, -3);
    EXPECT_EQ(n.y, -4);
    // Negating zero may give minus zero, which still compares equal to 0.
    EXPECT_EQ(n.z, 0);
}

TEST(Math, LensToFov) {
    const struct {
        float lens, fov;
    } cases[] = {
        {50, 46}, {35, 63}, {15, 115}, {200, 12},  // table rows
        {45, 53.333332f}, {100, 24}, {10, 240},    // 2400 / lens
    };
    // Table rows win over the formula: lens 50 gives 46, where 2400 / 50 would be 48.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(lens_to_fov(c.lens), c.fov) << "lens " << c.lens;
    EXPECT_EQ(lens_to_fov(45), 53.333332f);  // exactly the float the camera starts with
}

}  // namespace
