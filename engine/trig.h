// The engine's own trigonometry: sine, cosine, tangent, arc tangent and arc
// sine built from + - * / and sqrt alone.
//
// Why it exists: the show must draw the same frames byte for byte in every
// build (gcc, clang, the browser's musl, Windows' C runtime). The C
// libraries' sin, atan2f and asinf each round their last bit their own way,
// and where a result is truncated to a pixel, a table index or a float that
// decides a vertex, one bit of difference moves a pixel. IEEE 754 fixes the
// results of the four operations and sqrt exactly, so code written with them
// alone gives the same bits everywhere (the build never fuses a multiply and
// an add; see the top-level CMakeLists.txt).
//
// Accuracy, against a long double reference (tests/engine/trig_test.cpp):
// the float functions within 1 ulp (nearly always correctly rounded: they
// work in double and round once); the double sine and cosine within 1 ulp,
// arc tangent within 2 and tangent within 3 (a quotient of the two), for |x| below 2^20 pi/2 (about 1.6e6).
// Larger arguments are still reduced the same way everywhere, with fewer
// correct bits. NaN gives NaN; sin, cos and tan of an infinity give NaN.
#pragma once

namespace trig {

double sin(double x);              // sine of x radians
double cos(double x);              // cosine of x radians
double tan(double x);              // tangent of x radians
double atan2(double y, double x);  // angle of (x, y) in [-pi, pi], with C's rules for zeros and infinities

float atan2f(float y, float x);  // atan2 of floats, rounded once to float
float asinf(float x);            // arc sine in [-pi/2, pi/2]; NaN outside [-1, 1]

}  // namespace trig
