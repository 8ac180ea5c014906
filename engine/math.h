// MORVIK's geometry: three-float vectors, 3x4 affine matrices and the few
// free operations the engine needs on them, plus the lens-to-field-of-view
// conversion shared by the registry, the loader and the 3D scene part.
// Nothing here allocates or fails; outputs are caller-owned storage.
#pragma once

#include <cstdint>

#include "engine/portable_math.h"

struct Vector {
    float x, y, z;
};

// Three rows of four floats, row by row: element (r, c) is the (4r + c)-th
// float. Columns 0..2 are the linear part, column 3 the translation; the
// implicit fourth row is (0, 0, 0, 1). Acts on points as M . p.
struct Matrix {
    float m[3][4];
};

constexpr Matrix identity_matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// Degrees to radians as the engine and every part have always done it: times
// this pi, then times 1/180, in double. Not a longer pi and not one factor:
// the offset tables' codes and the parts' motions depend on these values and
// this order, bit for bit.
constexpr double engine_pi = 3.141592654;
constexpr double one_over_180 = 0.005555555555555555;
constexpr double reciprocal_engine_pi = 0.31830988614222805;  // 1 / 3.141592654, a little below 1/pi

inline double radians(double degrees) { return degrees * engine_pi * one_over_180; }
inline double sin_degrees(double degrees) { return portable::sin(radians(degrees)); }
inline double cos_degrees(double degrees) { return portable::cos(radians(degrees)); }

// An object's box. Corner i has x = max for i in {1, 2, 5, 6}, y = max for
// i in {2, 3, 6, 7}, z = max for i in 4..7, else the minimum. view_corners
// are written by the render pipeline each frame.
struct Bounds {
    Vector corners[8];
    Vector view_corners[8];
};

void matrix_multiply(const Matrix& a, const Matrix& b, Matrix& out);  // out = a . b (b acts first); out distinct from a and b
void matrix_copy(const Matrix& source, Matrix& destination);          // all twelve floats
void transform_point(const Vector& v, const Matrix& m, Vector& out);  // out = m . v; out distinct from v
void transform_corners(Bounds& bounds, const Matrix& m);              // view_corners[i] = m . corners[i], i = 0..7
void matrix_translate(const Vector& t, const Matrix& m, Matrix& out); // out = m . T(t): m's linear part, column 3 = m . t
void vector_subtract(const Vector& a, const Vector& b, Vector& out);  // out = a - b
void vector_negate(const Vector& a, Vector& out);                     // out = -a
float vector_length(const Vector& a);                                 // sqrt(x^2 + y^2 + z^2)
void swap_yz(Vector& v);                                              // 3DS z-up to engine y-up, in place

// Lens lengths in millimetres with their fields of view in degrees, the nine
// stock lenses of the camera dialogue.
struct LensEntry {
    float lens;
    float fov;
};
constexpr int lens_table_size = 9;
extern const LensEntry lens_table[lens_table_size];

// A stock lens gives its table angle; any other length gives 2400 / lens.
float lens_to_fov(float lens);
