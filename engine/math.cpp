// Vector and matrix operations, written out element by element: they run per
// vertex and per box corner every frame.
#include "engine/math.h"

#include <cmath>

const LensEntry lens_table[lens_table_size] = {
    {15.0f, 115.0f}, {20.0f, 94.285713f}, {24.0f, 84.0f},  {28.0f, 76.363640f}, {35.0f, 63.0f},
    {50.0f, 46.0f},  {85.0f, 28.0f},      {135.0f, 18.0f}, {200.0f, 12.0f},
};

// Row r of a and the whole of b are read again after out has been partly written, so using one
// matrix as both input and output would mix old and new elements.
void matrix_multiply(const Matrix& a, const Matrix& b, Matrix& out) {
    for (int r = 0; r < 3; ++r) {
        const float* ar = a.m[r];
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = ar[0] * b.m[0][c] + ar[1] * b.m[1][c] + ar[2] * b.m[2][c];
        // b's implicit fourth row is (0, 0, 0, 1), so a's own translation ar[3] is added here and
        // left out of columns 0 to 2.
        out.m[r][3] = ar[0] * b.m[0][3] + ar[1] * b.m[1][3] + ar[2] * b.m[2][3] + ar[3];
    }
}

void matrix_copy(const Matrix& source, Matrix& destination) { destination = source; }

void transform_point(const Vector& v, const Matrix& m, Vector& out) {
    out.x = m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3];
    out.y = m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3];
    out.z = m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3];
}

void transform_corners(Bounds& bounds, const Matrix& m) {
    for (int i = 0; i < 8; ++i) transform_point(bounds.corners[i], m, bounds.view_corners[i]);
}

void matrix_translate(const Vector& t, const Matrix& m, Matrix& out) {
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = m.m[r][0];
        out.m[r][1] = m.m[r][1];
        out.m[r][2] = m.m[r][2];
        // This works even when out is m, because column 3 is read before it is overwritten.
        out.m[r][3] = m.m[r][0] * t.x + m.m[r][1] * t.y + m.m[r][2] * t.z + m.m[r][3];
    }
}

void vector_subtract(const Vector& a, const Vector& b, Vector& out) {
    out.x = a.x - b.x;
    out.y = a.y - b.y;
    out.z = a.z - b.z;
}

void vector_negate(const Vector& a, Vector& out) {
    out.x = -a.x;
    out.y = -a.y;
    out.z = -a.z;
}

float vector_length(const Vector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

void swap_yz(Vector& v) {
    const float y = v.y;
    v.y = v.z;
    v.z = y;
}

float lens_to_fov(float lens) {
    // The comparison is exact, so a length just off a stock one takes the formula: 50 gives 46
    // degrees from the table, while 50.1 gives 2400 / 50.1, about 47.9.
    for (const LensEntry& entry : lens_table)
        if (entry.lens == lens) return entry.fov;
    return static_cast<float>((15.0 / lens) * 160.0);
}
