// The engine's own maths functions against long double references: dense
// sweeps over each function's domain, measured in units in the last place of
// the result's type, and the values C gives zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/portable_math.h"

namespace {

// The distance from got to the exact value ref in ulps of ref's binade for a
// type of the given precision (24 or 53 bits) and smallest exponent.
long double ulps(long double got, long double ref, int precision, int min_exponent) {
    if (got == ref) return 0;  // also the infinities
    // frexp writes ref as m * 2^exponent with m in [0.5, 1), so one ulp is 2^(exponent -
    // precision). For a float ref of 1.0 the exponent is 1 and the ulp 2^(1 - 24) = 2^-23, the gap
    // from 1 to the next float.
    int exponent = 0;
    std::frexp(ref, &exponent);
    // Below the smallest normal number the spacing stops shrinking, so the exponent is held at the
    // type's minimum: -125 for float, which gives 2^-149. Without this, results that rightly
    // underflow would count as huge errors. An exact 2^-1600 returned as the double 0 is off by
    // 2^-1600 / 2^-1074 = 2^-526 ulps, practically nothing.
    exponent = std::max(exponent, min_exponent);
    return std::fabs(got - ref) / std::ldexp(1.0L, exponent - precision);
}
long double float_ulps(float got, long double ref) {
    // Beyond the largest float, the right answer is the infinity.
    if (std::isinf(static_cast<float>(ref))) return got == static_cast<float>(ref) ? 0 : std::numeric_limits<long double>::infinity();
    return ulps(got, ref, std::numeric_limits<float>::digits, std::numeric_limits<float>::min_exponent);
}
// Unlike float_ulps, this has no case for a ref beyond the largest double, so an infinity returned
// for such a finite ref scores an infinite error. Sweeps must keep their results in range: the one
// for exp ends at 709.7, just under the logarithm of the largest double, about 709.78.
long double double_ulps(double got, long double ref) {
    return ulps(got, ref, std::numeric_limits<double>::digits, std::numeric_limits<double>::min_exponent);
}

// Bit patterns of positive floats sort like their values, so a loop that steps the bits by a
// constant takes equally many samples from each binade. memcpy reads the pattern without breaking
// the aliasing rules.
float float_of_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A fixed sequence of 64-bit values, the same on every run.
struct Sequence {
    uint64_t state;
    uint64_t next() {
        // Unsigned overflow wraps, so this is a linear congruential step modulo 2^64.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shifts bind tighter than the ^. The low bits of such a state repeat quickly, the
        // lowest two every 4 steps. The left shift leaves the result's low 29 bits zero, so these
        // come from the state's bits 11 and up, and a caller may use next() & 3.
        return state >> 11 ^ state << 29;
    }
    // A 53-bit integer converts to double exactly and scaling by a power of two is exact too, so
    // the largest result is 1 - 2^-53 and nothing rounds up to 1.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
};

// The worst error over a sweep, and where it was.
struct Worst {
    long double error = 0;
    std::string where;
    // An error equal to the worst so far keeps the earlier place, and a run of exact results
    // leaves where empty.
    void note(long double e, const std::string& at) {
        if (!(e <= error)) {  // also NaN, which fails the bound below
            error = e;
            where = at;
        }
    }
};

TEST(PortableMath, AsinfIsWithinOneUlpOverEveryStepOfItsDomain) {
    Worst worst;
    // Every 331st float of [0, 1], both signs: 25,000 in each binade down to
    // the subnormals.
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 331) {
        for (float x : {float_of_bits(bits), -float_of_bits(bits)}) {
            const float got = portable::asin(x);
            // Widening x to long double is exact, so both sides take the arc sine of the same
            // number. Zeros of either sign compare equal in ulps, so the sign of zero needs its
            // own check in the next test.
            worst.note(float_ulps(got, std::asin(static_cast<long double>(x))), std::to_string(x));
        }
    }
    // The pattern of 1.0, 127 * 2^23, is no multiple of 331, so the sweep stops short of the
    // domain's end. This list adds both ends and their inner neighbours, the smallest subnormal
    // and the smallest normal float.
    for (float x : {1.0f, -1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(-1.0f, 0.0f), 0x1p-149f, 0x1p-126f, 0.5f})
        worst.note(float_ulps(portable::asin(x), std::asin(static_cast<long double>(x))), std::to_string(x));
    // A correctly rounded result is off by at most half an ulp. The bound of one also admits the
    // float on the other side of the exact value.
    EXPECT_LE(worst.error, 1.0L) << "at " << worst.where;
}

TEST(PortableMath, AsinfKeepsTheSignOfZeroAndRejectsWhatLiesOutsideOneByNaN) {
    EXPECT_TRUE(std::signbit(portable::asin(-0.0f)));
    EXPECT_EQ(portable::asin(0.0f), 0.0f);
    EXPECT_FALSE(std::signbit(portable::asin(0.0f)));
    EXPECT_EQ(portable::asin(1.0f), static_cast<float>(M_PI / 2));
    EXPECT_EQ(portable::asin(-1.0f), static_cast<float>(-M_PI / 2));
    for (float x : {std::nextafter(1.0f, 2.0f), -1.5f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(portable::asin(x))) << x;
}

// (y, x) pairs an arc tangent sweep visits.
void for_each_pair(const std::function<void(double y, double x)>& visit, bool float_range) {
    // Every quadrant of a fine grid around the origin, as the camera's
    // directions and the offset tables' pixel positions are.
    for (int i = -500; i <= 500; ++i)
        for (int j = -500; j <= 500; ++j) visit(i * (1.0 / 256), j * (1.0 / 256) + 0x1p-12);
    // Pairs of any sign and magnitude, and pairs of nearly equal magnitude.
    Sequence sequence{12345};
    // The binary exponents run over about half the span to either side of zero. For floats that is
    // -60 to 59, so the casts in the float test neither overflow nor turn subnormal. For doubles
    // it is -900 to 899, so y / x itself can leave the range of double, as 2^800 / 2^-800 = 2^1600
    // does.
    const double span = float_range ? 120.0 : 1800.0;
    for (int n = 0; n < 500000; ++n) {
        const double y = std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * span - span / 2));
        // Even rounds draw x independently of y. Odd rounds keep x within a quarter of y, because
        // independent magnitudes seldom come that close to the diagonal.
        const double x = n % 2 == 0 ? std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * span - span / 2))
                                    : y * (0.75 + 0.5 * sequence.uniform());
        // Bit 0 negates y and bit 1 negates x, which reaches all four quadrants.
        const int signs = static_cast<int>(sequence.next() & 3);
        visit(signs & 1 ? -y : y, signs & 2 ? -x : x);
    }
}

TEST(PortableMath, Atan2fIsWithinOneUlpInEveryQuadrant) {
    Worst worst;
    for_each_pair(
        [&](double y, double x) {
            // The pair is rounded to float before the reference is taken. A reference from the
            // unrounded doubles would charge the rounding of the arguments to portable::atan2.
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            const long double ref = std::atan2(static_cast<long double>(fy), static_cast<long double>(fx));
            worst.note(float_ulps(portable::atan2(fy, fx), ref), std::to_string(fy) + ", " + std::to_string(fx));
        },
        true);
    EXPECT_LE(worst.error, 1.0L) << "at " << worst.where;
}

TEST(PortableMath, Atan2IsWithinTwoUlpsInEveryQuadrant) {
    Worst worst;
    for_each_pair(
        [&](double y, double x) {
            const long double ref = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
            worst.note(double_ulps(portable::atan2(y, x), ref), std::to_string(y) + ", " + std::to_string(x));
        },
        false);
    EXPECT_LE(worst.error, 2.0L) << "at " << worst.where;
}

// The sweeps never visit x = 0, since the grid shifts x by 2^-12 and the random pairs are nonzero,
// so the axes are pinned here with exact expected values.
TEST(PortableMath, Atan2GivesCsValuesOnTheAxesAndAtInfinity) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double pi = M_PI, half = M_PI / 2, quarter = M_PI / 4;
    struct Case {
        double y, x, expected;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},       {-0.0, 0.0, -0.0},    {0.0, -0.0, pi},       {-0.0, -0.0, -pi},
        {0.0, 3.0, 0.0},       {-0.0, 3.0, -0.0},    {0.0, -3.0, pi},       {-0.0, -3.0, -pi},
        {2.0, 0.0, half},      {2.0, -0.0, half},    {-2.0, 0.0, -half},    {-2.0, -0.0, -half},
        {inf, 5.0, half},      {-inf, -5.0, -half},  {5.0, inf, 0.0},       {-5.0, inf, -0.0},
        {5.0, -inf, pi},       {-5.0, -inf, -pi},    {inf, inf, quarter},   {-inf, inf, -quarter},
        {inf, -inf, 3 * quarter}, {-inf, -inf, -3 * quarter}, {1.0, 1.0, quarter}, {-1.0, -1.0, -3 * quarter},
    };
    for (const Case& c : cases) {
        const double got = portable::atan2(c.y, c.x);
        EXPECT_EQ(got, c.expected) << "atan2(" << c.y << ", " << c.x << ")";
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so only the sign bit tells whether atan2(-0.0,
        // 3.0) gave -0.0.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "atan2(" << c.y << ", " << c.x << ")";
        // The casts keep signed zeros and infinities, so the same table serves the float overload,
        // with the expected angle rounded to float.
        const float got_float = portable::atan2(static_cast<float>(c.y), static_cast<float>(c.x));
        EXPECT_EQ(got_float, static_cast<float>(c.expected)) << "atan2f(" << c.y << ", " << c.x << ")";
        EXPECT_EQ(std::signbit(got_float), std::signbit(c.expected)) << "atan2f(" << c.y << ", " << c.x << ")";
    }
    EXPECT_TRUE(std::isnan(portable::atan2(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(portable::atan2(1.0, std::nan(""))));
    EXPECT_TRUE(std::isnan(portable::atan2(0.0f, std::nanf(""))));
}

// Arguments a sine sweep visits: evenly over the range the show's angles
// take, spread over every magnitude, and the doubles nearest the multiples
// of pi/2, where the reduction has the least to work with.
std::vector<double> sine_arguments() {
    std::vector<double> arguments;
    Sequence sequence{777};
    for (int n = 0; n < 1000000; ++n) arguments.push_back((sequence.uniform() * 2 - 1) * 1e5);
    for (int n = 0; n < 300000; ++n) {
        // The exponent runs from -80 to 19, so the magnitudes reach from 2^-80 to about 2^20.
        const double x = std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * 100) - 80);
        arguments.push_back(n % 2 ? -x : x);
    }
    const long double half_pi = std::acos(-1.0L) / 2;
    // The step is 1 up to n = 63 and then grows with n, so that multiples up to about a million
    // are sampled at a roughly constant ratio.
    for (int n = 1; n < 1 << 20; n += 1 + n / 64) {
        double near = static_cast<double>(n * half_pi);
        // Three steps towards zero, then seven visits going up, cover the nearest double and three
        // neighbours on each side. Next to a multiple of pi/2 the sine or cosine nearly vanishes:
        // cos of the double nearest pi/2 is about 6.1e-17, so a small absolute error in the
        // reduction is a large relative one.
        for (int step = 0; step < 3; ++step) near = std::nextafter(near, 0.0);
        for (int step = 0; step < 7; ++step, near = std::nextafter(near, 1e300)) {
            arguments.push_back(near);
            arguments.push_back(-near);
        }
    }
    return arguments;
}

// Evenly over [low, high], then spread over the magnitudes below 2^top of
// both signs, the small ones that series and reductions treat apart.
std::vector<double> spread_arguments(double low, double high, int top, uint64_t seed) {
    std::vector<double> arguments;
    Sequence sequence{seed};
    for (int n = 0; n < 600000; ++n) arguments.push_back(low + (high - low) * sequence.uniform());
    for (int n = 0; n < 300000; ++n) {
        const double x = std::ldexp(1.0 + sequence.uniform(), top - static_cast<int>(sequence.uniform() * 60));
        // A magnitude is kept only if both signs fit the range, whichever sign is then used. With
        // low -745, high 709.7 and top 9, x can come out as 720; it is dropped even on an odd n,
        // where -720 would fit.
        if (x >= -high && x <= high && -x >= low) arguments.push_back(n % 2 ? -x : x);
    }
    return arguments;
}

// Positive doubles of every magnitude, the subnormals among them, and those
// just around 1, where the logarithm is small.
std::vector<double> logarithm_arguments() {
    std::vector<double> arguments;
    Sequence sequence{4242};
    for (int n = 0; n < 600000; ++n) {
        // The mask clears the sign and the lowest exponent bit. The exponent field then cannot be
        // all ones, which would mean infinity or NaN.
        const uint64_t bits = sequence.next() & 0x7fefffffffffffffULL;  // finite, positive
        double x;
        std::memcpy(&x, &bits, sizeof x);
        arguments.push_back(x);
    }
    for (int n = 0; n < 300000; ++n) arguments.push_back(1.0 + std::ldexp(sequence.uniform() - 0.5, -static_cast<int>(sequence.uniform() * 50)));
    // Exponents -1074 to -1025 all lie below the smallest normal double, 2^-1022. The random
    // patterns above have a zero exponent field only about once in 1024 draws.
    for (int n = 0; n < 10000; ++n) arguments.push_back(std::ldexp(1.0 + sequence.uniform(), -1074 + n % 50));
    return arguments;
}

TEST(PortableMath, DoubleFunctionsAreWithinTheirBoundsOverTheirDomains) {
    struct Function {
        const char* name;
        // The pointer type picks the double overload of each portable function. In the reference
        // lambdas the long double parameter likewise picks the long double version of the std
        // function.
        double (*ours)(double);
        long double (*reference)(long double);
        long double bound;
        std::vector<double> arguments;
    };
    const std::vector<double> angles = sine_arguments();
    const Function functions[] = {
        {"sin", portable::sin, [](long double x) { return std::sin(x); }, 1.0L, angles},
        {"cos", portable::cos, [](long double x) { return std::cos(x); }, 1.0L, angles},
        {"tan", portable::tan, [](long double x) { return std::tan(x); }, 3.0L, angles},
        {"exp", portable::exp, [](long double x) { return std::exp(x); }, 1.0L, spread_arguments(-745, 709.7, 9, 1)},
        {"log2", portable::log2, [](long double x) { return std::log2(x); }, 2.0L, logarithm_arguments()},
        {"tanh", portable::tanh, [](long double x) { return std::tanh(x); }, 2.0L, spread_arguments(-25, 25, 5, 2)},
    };
    for (const Function& f : functions) {
        Worst worst;
        for (double x : f.arguments) worst.note(double_ulps(f.ours(x), f.reference(x)), std::to_string(x));
        EXPECT_LE(worst.error, f.bound) << f.name << " at " << worst.where;
    }
}

TEST(PortableMath, FloatFunctionsAreWithinOneUlpOverTheirDomains) {
    struct Function {
        const char* name;
        float (*ours)(float);
        long double (*reference)(long double);
        // For exp the ends sit at the edges of float: exp(88.7) is still finite, while exp(-104)
        // is below 2^-150 and rounds to 0, so the subnormal results are swept as well.
        float low, high;  // the sweep covers every 1031st float between
    };
    const Function functions[] = {
        {"sin", portable::sin, [](long double x) { return std::sin(x); }, -1e5f, 1e5f},
        {"cos", portable::cos, [](long double x) { return std::cos(x); }, -1e5f, 1e5f},
        {"exp", portable::exp, [](long double x) { return std::exp(x); }, -104.0f, 88.7f},
    };
    for (const Function& f : functions) {
        Worst worst;
        // Stepping the bits up from 0 only moves away from zero, so each end is taken as a
        // magnitude. For exp the first pass climbs to 88.7 and the second goes down to -104.
        for (float magnitude_end : {f.high, -f.low}) {
            const float sign = magnitude_end == f.high ? 1.0f : -1.0f;
            uint32_t end_bits;
            std::memcpy(&end_bits, &magnitude_end, sizeof end_bits);
            for (uint32_t bits = 0; bits <= end_bits; bits += 1031) {
                const float x = sign * float_of_bits(bits);
                worst.note(float_ulps(f.ours(x), f.reference(x)), std::to_string(x));
            }
        }
        EXPECT_LE(worst.error, 1.0L) << f.name << " at " << worst.where;
    }
}

TEST(PortableMath, PowOfFloatsIsWithinOneUlp) {
    Worst floats, doubles;
    Sequence sequence{99};
    const float exponents[] = {2, 3, 5, 6, 40, 0.5f, 1.7f, -2.5f, -1, 12.25f};
    // Every 3301st float base in [0, 4], each with the exponents the forge
    // uses and a few others, and random exponents in [-8, 8].
    for (uint32_t bits = 0; bits <= 0x40800000u; bits += 3301) {
        // The first base is 0 and the next ones are subnormal, so many powers leave the range of
        // float. 2^-126 to the -2.5 is 2^315, for which float_ulps demands infinity; squared it is
        // 2^-252, for which 0 is as good as exact.
        const float x = float_of_bits(bits);
        const float random_y = static_cast<float>(sequence.uniform() * 16 - 8);
        for (float y : exponents)
            floats.note(float_ulps(portable::pow(x, y), std::pow(static_cast<long double>(x), static_cast<long double>(y))),
                        std::to_string(x) + " ^ " + std::to_string(y));
        floats.note(float_ulps(portable::pow(x, random_y), std::pow(static_cast<long double>(x), static_cast<long double>(random_y))),
                    std::to_string(x) + " ^ " + std::to_string(random_y));
    }
    EXPECT_LE(floats.error, 1.0L) << "at " << floats.where;
}

TEST(PortableMath, PowOfDoublesIsWithinFourUlps) {
    Worst worst;
    Sequence sequence{98};
    // Any base up to 100 to any power in [-20, 20], whole powers of either
    // sign, and 2 to the twelfths that make note pitches.
    for (int n = 0; n < 400000; ++n) {
        const double x = sequence.uniform() * 100, y = sequence.uniform() * 40 - 20;
        worst.note(double_ulps(portable::pow(x, y), std::pow(static_cast<long double>(x), static_cast<long double>(y))),
                   std::to_string(x) + " ^ " + std::to_string(y));
    }
    for (int n = 0; n < 200000; ++n) {
        const double x = (sequence.uniform() * 2 - 1) * 10;
        // A negative base has a real result only for a whole power, so y cycles through 1 to 12
        // while the base takes either sign.
        const int y = 1 + n % 12;
        worst.note(double_ulps(portable::pow(x, y), std::pow(static_cast<long double>(x), y)),
                   std::to_string(x) + " ^ " + std::to_string(y));
    }
    // k / 12.0 is rounded once and both sides get that same double, so the rounding of the
    // exponent does not count against pow.
    for (int k = -300; k <= 300; ++k)
        worst.note(double_ulps(portable::pow(2.0, k / 12.0), std::pow(2.0L, static_cast<long double>(k / 12.0))),
                   "2 ^ " + std::to_string(k) + "/12");
    EXPECT_LE(worst.error, 4.0L) << "at " << worst.where;
}

TEST(PortableMath, ZerosInfinitiesAndNaN) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    EXPECT_TRUE(std::signbit(portable::sin(-0.0)));
    EXPECT_TRUE(std::signbit(portable::tan(-0.0)));
    EXPECT_TRUE(std::signbit(portable::tanh(-0.0)));
    EXPECT_EQ(portable::sin(0.0), 0.0);
    EXPECT_EQ(portable::cos(0.0), 1.0);
    EXPECT_EQ(portable::cos(-0.0), 1.0);
    for (double x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(portable::sin(x))) << x;
        EXPECT_TRUE(std::isnan(portable::cos(x))) << x;
        EXPECT_TRUE(std::isnan(portable::tan(x))) << x;
    }
    struct Case {
        const char* name;
        double got, expected;
    };
    // The exp rows straddle its limits. e^-745 is about 2^-1074.8 and rounds to the smallest
    // subnormal, e^-746 is about 2^-1076.3 and rounds to 0, and e^710 passes the largest double.
    // No row may expect NaN, which EXPECT_EQ never finds equal; those cases follow below.
    const Case cases[] = {
        {"exp(0)", portable::exp(0.0), 1.0},          {"exp(-0)", portable::exp(-0.0), 1.0},
        {"exp(1)", portable::exp(1.0), M_E},          {"exp(inf)", portable::exp(inf), inf},
        {"exp(-inf)", portable::exp(-inf), 0.0},      {"exp(710)", portable::exp(710.0), inf},
        {"exp(-746)", portable::exp(-746.0), 0.0},    {"exp(-745)", portable::exp(-745.0), 0x1p-1074},
        {"log2(1)", portable::log2(1.0), 0.0},        {"log2(2^-1074)", portable::log2(0x1p-1074), -1074.0},
        {"log2(2^1023)", portable::log2(0x1p1023), 1023.0}, {"log2(0)", portable::log2(0.0), -inf},
        {"log2(inf)", portable::log2(inf), inf},      {"tanh(inf)", portable::tanh(inf), 1.0},
        {"tanh(-30)", portable::tanh(-30.0), -1.0},   {"pow(x, 0)", portable::pow(nan, 0.0), 1.0},
        {"pow(1, y)", portable::pow(1.0, nan), 1.0},  {"pow(0, 3)", portable::pow(0.0, 3.0), 0.0},
        {"pow(0, 0.5)", portable::pow(0.0, 0.5), 0.0}, {"pow(0, -1.5)", portable::pow(0.0, -1.5), inf},
        {"pow(-2, 3)", portable::pow(-2.0, 3.0), -8.0}, {"pow(2, -1)", portable::pow(2.0, -1.0), 0.5},
        {"pow(0.5, inf)", portable::pow(0.5, inf), 0.0}, {"pow(3, inf)", portable::pow(3.0, inf), inf},
        {"pow(3, -inf)", portable::pow(3.0, -inf), 0.0}, {"pow(inf, 2.5)", portable::pow(inf, 2.5), inf},
        {"pow(inf, -2.5)", portable::pow(inf, -2.5), 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // Beyond the whole powers by squaring, a negative base keeps the sign of
    // an odd power.
    EXPECT_LE(double_ulps(portable::pow(-2.0, 100.0), 0x1p100L), 1.0L);
    // The ulp here is 2^(102 - 53) = 2^49, so a result with the wrong sign would be 2^102 away, or
    // 2^53 ulps.
    EXPECT_LE(double_ulps(portable::pow(-2.0, 101.0), -0x1p101L), 1.0L);
    // A NaN argument gives NaN here, in contrast to pow(nan, 0) and pow(1, nan) in the table,
    // which C defines as 1.
    for (double got : {portable::exp(nan), portable::log2(nan), portable::log2(-1.0), portable::log2(-inf), portable::tanh(nan),
                       portable::pow(-2.0, 0.5), portable::pow(nan, 2.0), portable::pow(2.0, nan)})
        EXPECT_TRUE(std::isnan(got));
    EXPECT_TRUE(std::isnan(portable::exp(std::nanf(""))));
    EXPECT_TRUE(std::isnan(portable::pow(-1.0f, 0.5f)));
}

}  // namespace
