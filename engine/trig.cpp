// The engine's own trigonometry (see trig.h for why): argument reduction to a
// small interval, then a truncated Taylor series there, all in double. The
// constants are the bits of pi and of arc tangents, worked out to 300 bits
// and rounded to doubles; the series coefficients are exact fractions
// rounded once by the compiler.
#include "engine/trig.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace trig {
namespace {

// pi/2 cut into four pieces: the first three hold 33 bits each, so n times
// any of them is exact for |n| < 2^20; the fourth holds the next 53 bits.
constexpr double pio2_1 = 0x1.921fb544p+0;
constexpr double pio2_2 = 0x1.0b4611a6p-34;
constexpr double pio2_3 = 0x1.3198a2ep-69;
constexpr double pio2_4 = 0x1.b839a252049c1p-104;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// pi and pi/2 as a double and the double of what it leaves out.
constexpr double pi_hi = 0x1.921fb54442d18p+1, pi_lo = 0x1.1a62633145c07p-53;
constexpr double pio2_hi = 0x1.921fb54442d18p+0, pio2_lo = 0x1.1a62633145c07p-54;
constexpr double pio4 = 0x1.921fb54442d18p-1, three_pio4 = 0x1.2d97c7f3321d2p+1;

// atan(k/8) for k = 0..8, as a double and the double of what it leaves out.
constexpr double atan_eighths_hi[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};
constexpr double atan_eighths_lo[9] = {
    0.0,
    -0x1.cd37686760c17p-59,
    0x1.8ab6e3cf7afbdp-57,
    -0x1.c63aae6f6e918p-56,
    0x1.a2b7f222f65e2p-56,
    -0x1.928df287a668fp-58,
    0x1.2419a87f2a458p-56,
    -0x1.8c34d25aadef6p-56,
    0x1.1a62633145c07p-55,
};

// s + e = a + b exactly, whatever the magnitudes.
void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double b_part = s - a;
    e = (a - (s - b_part)) + (b - b_part);
}

// x = n pi/2 + (hi + lo) with |hi + lo| <= pi/4 (a little more when the
// rounding of n falls that way); returns n mod 4. x finite.
int reduce(double x, double& hi, double& lo) {
    if (std::fabs(x) <= pio4) {
        hi = x;
        lo = 0.0;
        return 0;
    }
    const double n = std::nearbyint(x * two_over_pi);
    // Exact: n pio2_1 is a multiple of 2^-32 (33 bits times |n| < 2^20), so
    // the difference lies on x's own grid of ulps and is no larger than x.
    const double r1 = x - n * pio2_1;
    double s, e1, t, e2;
    two_sum(r1, -(n * pio2_2), s, e1);
    two_sum(s, -(n * pio2_3), t, e2);
    const double tail = (e1 + e2) - n * pio2_4;
    hi = t + tail;
    lo = tail - (hi - t);
    // n can be huge (past 2^63 in magnitude) only far beyond the accurate
    // range; its low two bits are then whatever the double holds.
    const double quarter = n - 4.0 * std::floor(n * 0.25);
    return static_cast<int>(quarter);
}

// sin(hi + lo) for |hi| <= ~pi/4, |lo| tiny: hi + hi^3 (-1/3! + hi^2/5! - ...)
// to the 17th power; the next term is below 2^-60 of the result.
double sin_kernel(double hi, double lo) {
    const double z = hi * hi;
    const double p =
        -1.0 / 6 +
        z * (1.0 / 120 +
             z * (-1.0 / 5040 +
                  z * (1.0 / 362880 +
                       z * (-1.0 / 39916800 +
                            z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000)))))));
    return hi + (hi * z * p + lo * (1.0 - 0.5 * z));
}

// cos(hi + lo) for |hi| <= ~pi/4: 1 - hi^2/2 + hi^4 (1/4! - hi^2/6! + ...) to
// the 18th power. 1 - hi^2/2 is kept as a rounded part and the exact
// remainder of its rounding, which is what holds the result to 1 ulp.
double cos_kernel(double hi, double lo) {
    const double z = hi * hi;
    const double q =
        1.0 / 24 +
        z * (-1.0 / 720 +
             z * (1.0 / 40320 +
                  z * (-1.0 / 3628800 +
                       z * (1.0 / 479001600 +
                            z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000 + z * (-1.0 / 6402373705728000)))))));
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    return w + ((((1.0 - w) - half) + z * z * q) - hi * lo);
}

// atan(t) for |t| <= 1/16: t + t^3 (-1/3 + t^2/5 - ...) to the 17th power.
double atan_kernel(double t) {
    const double z = t * t;
    const double p =
        -1.0 / 3 +
        z * (1.0 / 5 +
             z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 + z * (-1.0 / 15 + z * (1.0 / 17)))))));
    return t + t * z * p;
}

// atan(y / x) for 0 <= y <= x, 0 < x finite: the nearest eighth c = k/8 of
// the ratio, then atan(c) + atan((y - c x) / (x + c y)), whose argument is
// at most 1/16. Working from y and x, not from their rounded ratio, keeps
// the division's error out of the large part.
double atan_ratio(double y, double x) {
    if (x > 0x1p1000) {  // keep x + c y finite; both scale exactly
        x *= 0x1p-8;
        y *= 0x1p-8;
    }
    const double ratio = y / x;
    const int k = static_cast<int>(ratio * 8.0 + 0.5);
    if (k == 0) return atan_kernel(ratio);
    const double c = k * 0.125;
    const double t = (y - c * x) / (x + c * y);
    return atan_eighths_hi[k] + (atan_eighths_lo[k] + atan_kernel(t));
}

}  // namespace

double sin(double x) {
    if (!(std::fabs(x) < std::numeric_limits<double>::infinity())) return x - x;
    if (std::fabs(x) < 0x1p-26) return x;  // x^3/6 is below half an ulp of x; keeps -0
    double hi, lo;
    switch (reduce(x, hi, lo)) {
        case 0: return sin_kernel(hi, lo);
        case 1: return cos_kernel(hi, lo);
        case 2: return -sin_kernel(hi, lo);
        default: return -cos_kernel(hi, lo);
    }
}

double cos(double x) {
    if (!(std::fabs(x) < std::numeric_limits<double>::infinity())) return x - x;
    double hi, lo;
    switch (reduce(x, hi, lo)) {
        case 0: return cos_kernel(hi, lo);
        case 1: return -sin_kernel(hi, lo);
        case 2: return -cos_kernel(hi, lo);
        default: return sin_kernel(hi, lo);
    }
}

double tan(double x) {
    if (!(std::fabs(x) < std::numeric_limits<double>::infinity())) return x - x;
    if (std::fabs(x) < 0x1p-27) return x;  // x^3/3 is below half an ulp of x; keeps -0
    double hi, lo;
    const int quarter = reduce(x, hi, lo);
    const double s = sin_kernel(hi, lo), c = cos_kernel(hi, lo);
    return (quarter & 1) == 0 ? s / c : -c / s;
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double ay = std::fabs(y), ax = std::fabs(x);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const bool left = std::signbit(x);  // also x = -0: atan2(+-0, -0) is +-pi
    double angle;
    if (ay == infinity)
        angle = ax != infinity ? pio2_hi : left ? three_pio4 : pio4;
    else if (ax == infinity || ay == 0.0)
        angle = left ? pi_hi : 0.0;
    else if (ax == 0.0)
        angle = pio2_hi;
    else {
        // The angle of (|x|, |y|), then mirrored into the left half.
        angle = ay <= ax ? atan_ratio(ay, ax) : pio2_hi - (atan_ratio(ax, ay) - pio2_lo);
        if (left) angle = pi_hi - (angle - pi_lo);
    }
    return std::copysign(angle, y);
}

float atan2f(float y, float x) { return static_cast<float>(atan2(y, x)); }

float asinf(float x) {
    if (std::isnan(x)) return x;
    if (std::fabs(x) > 1.0f) return std::numeric_limits<float>::quiet_NaN();
    // asin x = atan2(x, sqrt(1 - x^2)); (1 - x)(1 + x) is exact in double for
    // x near 1, where 1 - x*x would lose the bits that matter.
    const double xd = x;
    const double cosine = std::sqrt((1.0 - xd) * (1.0 + xd));
    return static_cast<float>(atan2(xd, cosine));
}

}  // namespace trig
