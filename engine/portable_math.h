// The engine's own maths functions: sine, cosine, tangent, arc tangent, arc
// sine, exponential, logarithm, power and hyperbolic tangent, built from
// + - * / and sqrt alone.
//
// Why it exists: the show must draw the same frames and forge the same data
// files byte for byte in every build (gcc, clang, the browser's musl,
// Windows' C runtime). The C libraries' sin, atan2f, expf or pow each round
// their last bit their own way, and where a result is truncated to a pixel, a
// table index, a 6-bit colour or a 16-bit sample, one bit of difference
// shows. IEEE 754 fixes the results of the four operations and sqrt exactly,
// so code written with them alone gives the same bits everywhere (the build
// never fuses a multiply and an add; see the top-level CMakeLists.txt). Any
// code whose result decides a frame or a forged byte calls these, never
// <cmath>'s (floor, ceil, nearbyint, lround, remainder, fabs and sqrt are
// exact in every C library and stay).
//
// The float overloads work in double and round once, as std's overloads
// choose by type: a float argument gets the float function.
//
// Accuracy against long double references (tests/engine/portable_math_test.cpp):
// every float function within 1 ulp (nearly always correctly rounded); in
// double, sin, cos and exp within 1 ulp, atan2, log2 and tanh within 2, tan
// within 3 and pow within 4. sin, cos and tan hold that for |x| below
// 2^20 pi/2 (about 1.6e6); larger arguments are still reduced the same way
// everywhere, with fewer correct bits. NaN gives NaN, and so do sin, cos and
// tan of an infinity; the rest follow C at zeros and infinities.
#pragma once

namespace portable {

double sin(double x);              // sine of x radians
double cos(double x);              // cosine of x radians
double tan(double x);              // tangent of x radians
double atan2(double y, double x);  // angle of (x, y) in [-pi, pi], with C's rules for zeros and infinities
double exp(double x);              // e^x
double log2(double x);             // base-2 logarithm; -inf at 0, NaN below
double pow(double x, double y);    // x^y; a negative x only with a whole y
double tanh(double x);             // hyperbolic tangent

float sin(float x);
float cos(float x);
float atan2(float y, float x);
float asin(float x);  // arc sine in [-pi/2, pi/2]; NaN outside [-1, 1]
float exp(float x);
float pow(float x, float y);

}  // namespace portable
