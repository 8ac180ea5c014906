// The engine's own maths functions (see portable_math.h for why): each
// reduces its argument to a small interval with exact or compensated steps,
// then sums a truncated Taylor series there, all in double. The constants are
// the bits of pi, ln 2 and arc tangents, worked out to 300 bits and rounded
// to doubles; the series coefficients are exact fractions rounded once by the
// compiler. Only sqrt (correctly rounded by IEEE 754), fabs, signbit,
// copysign, isnan, floor and nearbyint come from <cmath>: they are exact
// everywhere.
#include "engine/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace portable {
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

// ln 2 cut in two: the first holds 40 bits, so k times it is exact for the
// |k| <= 1100 the exponential meets; and 1/ln 2 as a double and its rest.
constexpr double ln2_hi = 0x1.62e42fefa2p-1, ln2_lo = 0x1.9ef35793c7673p-41;
constexpr double inv_ln2 = 0x1.71547652b82fep+0, inv_ln2_lo = 0x1.777d0ffda0d24p-56;
constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double infinity = std::numeric_limits<double>::infinity();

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

// c[0] + c[1] z + c[2] z^2 + ..., from the highest power down.
template <int n>
double horner(const double (&c)[n], double z) {
    double sum = c[n - 1];
    for (int i = n - 2; i >= 0; --i) sum = sum * z + c[i];
    return sum;
}

// s + e = a + b exactly, whatever the magnitudes.
void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double b_part = s - a;
    e = (a - (s - b_part)) + (b - b_part);
}

// p + e = a b exactly (Dekker's product: each factor cut into two halves of
// 26 bits, whose products are exact). |a|, |b| below 2^995.
void two_product(double a, double b, double& p, double& e) {
    constexpr double splitter = 0x1p27 + 1.0;
    const double ca = splitter * a, cb = splitter * b;
    const double a_hi = ca - (ca - a), a_lo = a - a_hi;
    const double b_hi = cb - (cb - b), b_lo = b - b_hi;
    p = a * b;
    e = (((a_hi * b_hi - p) + a_hi * b_lo) + a_lo * b_hi) + a_lo * b_lo;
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
    constexpr double coefficients[] = {-1.0 / 6,          1.0 / 120,           -1.0 / 5040,           1.0 / 362880,
                                       -1.0 / 39916800,   1.0 / 6227020800,    -1.0 / 1307674368000,  1.0 / 355687428096000};
    const double p = horner(coefficients, z);
    return hi + (hi * z * p + lo * (1.0 - 0.5 * z));
}

// cos(hi + lo) for |hi| <= ~pi/4: 1 - hi^2/2 + hi^4 (1/4! - hi^2/6! + ...) to
// the 18th power. 1 - hi^2/2 is kept as a rounded part and the exact
// remainder of its rounding, which is what holds the result to 1 ulp.
double cos_kernel(double hi, double lo) {
    const double z = hi * hi;
    constexpr double coefficients[] = {1.0 / 24,          -1.0 / 720,          1.0 / 40320,            -1.0 / 3628800,
                                       1.0 / 479001600,   -1.0 / 87178291200,  1.0 / 20922789888000,   -1.0 / 6402373705728000};
    const double q = horner(coefficients, z);
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    return w + ((((1.0 - w) - half) + z * z * q) - hi * lo);
}

// atan(t) for |t| <= 1/16: t + t^3 (-1/3 + t^2/5 - ...) to the 17th power.
double atan_kernel(double t) {
    const double z = t * t;
    constexpr double coefficients[] = {-1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9, -1.0 / 11, 1.0 / 13, -1.0 / 15, 1.0 / 17};
    const double p = horner(coefficients, z);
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


// 2^n for -1022 <= n <= 1023, made from its bits.
double power_of_two(int n) {
    const uint64_t bits = static_cast<uint64_t>(n + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// y 2^k for y near 1 and -1100 < k < 1100: exact steps of 2^+-1000 first,
// so only the last multiplication rounds (into the subnormals, or overflows).
double scale(double y, int k) {
    if (k > 1000) {
        y *= power_of_two(1000);
        k -= 1000;
    } else if (k < -1000) {
        y *= power_of_two(-1000);
        k += 1000;
    }
    return y * power_of_two(k);
}

// x + x_lo = k ln 2 + r with |r| <= ~ln2/2; returns e^r - 1 and sets k.
// |x| < 746, |x_lo| below an ulp of x.
double exp_reduce(double x, double x_lo, int& k) {
    const double n = std::nearbyint(x * inv_ln2);
    k = static_cast<int>(n);
    // Exact: n ln2_hi has at most 51 bits and lies within a factor two of x.
    const double hi = x - n * ln2_hi;
    const double r = hi - n * ln2_lo;
    const double r_rest = ((hi - r) - n * ln2_lo) + x_lo;
    // e^r - 1 = r + r^2 (1/2! + r/3! + ...) to the 13th power; the next term
    // is below 2^-60 of the result for |r| <= 0.35.
    constexpr double coefficients[] = {1.0 / 2,       1.0 / 6,        1.0 / 24,        1.0 / 120,
                                       1.0 / 720,     1.0 / 5040,     1.0 / 40320,     1.0 / 362880,
                                       1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800};
    const double q = r * r * horner(coefficients, r);
    // e^(r + r_rest) - 1 = (e^r - 1) + r_rest e^r, to the first order in r_rest.
    return r + (q + r_rest * (1.0 + (r + q)));
}

// e^x - 1 for |x| <= 44, accurate to the last bits also near 0.
double expm1(double x) {
    int k;
    const double e = exp_reduce(x, 0.0, k);
    if (k == 0) return e;
    // 2^k (1 + e) - 1 with 2^k - 1 exact for |k| <= 53.
    const double p = power_of_two(k);
    return p * e + (p - 1.0);
}

// ln x = e ln 2 + ln(1 + f) for finite x > 0: sets e and returns f and the
// rest of ln(1 + f) beyond f, with 1 + f in [sqrt(1/2), sqrt(2)].
void log_reduce(double x, int& e, double& f, double& beyond_f) {
    int adjust = 0;
    if (x < 0x1p-1022) {  // subnormal: make it normal, exactly
        x *= 0x1p54;
        adjust = -54;
    }
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    e = static_cast<int>(bits >> 52) - 1023 + adjust;
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > sqrt2) {
        m *= 0.5;
        e += 1;
    }
    f = m - 1.0;  // exact
    // ln(1 + f) = 2 atanh(s) with s = f / (2 + f): f - s (f - R), R the
    // series 2 s^2/3 + 2 s^4/5 + ... to s^24; written around f^2/2, which
    // holds the rounding to the last bit when it is exact.
    const double s = f / (2.0 + f);
    const double z = s * s;
    constexpr double coefficients[] = {2.0 / 3,  2.0 / 5,  2.0 / 7,  2.0 / 9,  2.0 / 11, 2.0 / 13,
                                       2.0 / 15, 2.0 / 17, 2.0 / 19, 2.0 / 21, 2.0 / 23, 2.0 / 25};
    const double series = z * horner(coefficients, z);
    double square, square_rest;
    two_product(f, f, square, square_rest);
    const double half_square = 0.5 * square;
    beyond_f = (s * (half_square + series) - half_square) - 0.5 * square_rest;
}

// x^n for a whole n, 0 < n <= 64, by squaring.
double whole_power(double x, int n) {
    double result = 1.0;
    for (double base = x; n > 0; n >>= 1, base *= base)
        if (n & 1) result *= base;
    return result;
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

double exp(double x) {
    if (std::isnan(x)) return x + x;
    if (x > 0x1.62e42fefa39efp+9) return infinity;  // beyond ln of the largest double
    if (x < -0x1.74910d52d3052p+9) return 0.0;      // below ln 2^-1075
    int k;
    const double e = exp_reduce(x, 0.0, k);
    return scale(1.0 + e, k);
}

double log2(double x) {
    if (std::isnan(x)) return x + x;
    if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -infinity;
    if (x == infinity) return x;
    int e;
    double f, beyond_f;
    log_reduce(x, e, f, beyond_f);
    // ln(1 + f) / ln 2, the large part f times 1/ln 2 in two pieces.
    const double ln = f + beyond_f;
    return e + (f * inv_ln2 + (beyond_f * inv_ln2 + ln * inv_ln2_lo));
}

double pow(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const bool whole = y == std::floor(y);
    if (x < 0.0) {
        if (!whole) return std::numeric_limits<double>::quiet_NaN();
        const bool odd = y * 0.5 != std::floor(y * 0.5);
        const double power = pow(-x, y);
        return odd ? -power : power;
    }
    if (x == 0.0) return y > 0.0 ? 0.0 : infinity;
    if (std::fabs(y) == infinity) {
        if (std::fabs(x) == 1.0) return 1.0;
        return (std::fabs(x) < 1.0) == (y > 0.0) ? 0.0 : infinity;
    }
    if (x == infinity) return y > 0.0 ? infinity : 0.0;
    // e^(y ln x), with ln x and the product carried in two doubles each, so
    // that a large y ln x loses no bits of the result.
    int e;
    double f, beyond_f;
    log_reduce(x, e, f, beyond_f);
    double ln_hi, ln_lo;
    two_sum(e * ln2_hi, f, ln_hi, ln_lo);
    ln_lo += beyond_f + e * ln2_lo;
    const double ln = ln_hi + ln_lo;
    ln_lo -= ln - ln_hi;
    if (std::fabs(y) > 0x1p900) return exp(y * ln);  // 0 or infinity, or 1 for ln x = 0
    double product, product_lo;
    two_product(y, ln, product, product_lo);
    product_lo += y * ln_lo;
    if (product > 0x1.62e42fefa39efp+9) return infinity;
    if (product < -0x1.74910d52d3052p+9) return 0.0;
    int k;
    const double r = exp_reduce(product, product_lo, k);
    return scale(1.0 + r, k);
}

double tanh(double x) {
    if (std::isnan(x)) return x + x;
    const double a = std::fabs(x);
    if (a > 22.0) return std::copysign(1.0, x);  // 1 - tanh is below 2^-63
    if (a < 0x1p-28) return x;                   // x^3/3 is below half an ulp of x; keeps -0
    // t / (t + 2) with t = e^2a - 1, the sum's rounding and the quotient's
    // remainder put back, so the result keeps the accuracy of t.
    const double t = expm1(2.0 * a);
    double d, d_rest;
    two_sum(t, 2.0, d, d_rest);
    const double q = t / d;
    double qd, qd_rest;
    two_product(q, d, qd, qd_rest);
    const double remainder = ((t - qd) - qd_rest) - q * d_rest;
    return std::copysign(q + remainder / d, x);
}

float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
float exp(float x) { return static_cast<float>(exp(static_cast<double>(x))); }
float pow(float x, float y) {
    // A float to a whole power up to 64 by squaring in double: a few double
    // roundings, far below a float's ulp.
    if (y == std::floor(y) && std::fabs(y) <= 64.0f && y != 0.0f && !std::isnan(x)) {
        const double power = whole_power(x, static_cast<int>(std::fabs(y)));
        return static_cast<float>(y > 0 ? power : 1.0 / power);
    }
    return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
}

float atan2(float y, float x) { return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x))); }

float asin(float x) {
    if (std::isnan(x)) return x;
    if (std::fabs(x) > 1.0f) return std::numeric_limits<float>::quiet_NaN();
    // asin x = atan2(x, sqrt(1 - x^2)); (1 - x)(1 + x) is exact in double for
    // x near 1, where 1 - x*x would lose the bits that matter.
    const double xd = x;
    const double cosine = std::sqrt((1.0 - xd) * (1.0 + xd));
    return static_cast<float>(atan2(xd, cosine));
}

}  // namespace portable
