// The engine's own trigonometry against long double references: dense sweeps
// over each function's domain, measured in units in the last place of the
// result's type, and the values C gives zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/trig.h"

namespace {

// The distance from got to the exact value ref in ulps of ref's binade for a
// type of the given precision (24 or 53 bits) and smallest exponent.
long double ulps(long double got, long double ref, int precision, int min_exponent) {
    int exponent = 0;
    std::frexp(ref, &exponent);
    exponent = std::max(exponent, min_exponent);
    return std::fabs(got - ref) / std::ldexp(1.0L, exponent - precision);
}
long double float_ulps(float got, long double ref) {
    return ulps(got, ref, std::numeric_limits<float>::digits, std::numeric_limits<float>::min_exponent);
}
long double double_ulps(double got, long double ref) {
    return ulps(got, ref, std::numeric_limits<double>::digits, std::numeric_limits<double>::min_exponent);
}

float float_of_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A fixed sequence of 64-bit values, the same on every run.
struct Sequence {
    uint64_t state;
    uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11 ^ state << 29;
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
};

// The worst error over a sweep, and where it was.
struct Worst {
    long double error = 0;
    std::string where;
    void note(long double e, const std::string& at) {
        if (!(e <= error)) {  // also NaN, which fails the bound below
            error = e;
            where = at;
        }
    }
};

TEST(Trig, AsinfIsWithinOneUlpOverEveryStepOfItsDomain) {
    Worst worst;
    // Every 331st float of [0, 1], both signs: 25,000 in each binade down to
    // the subnormals.
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 331) {
        for (float x : {float_of_bits(bits), -float_of_bits(bits)}) {
            const float got = trig::asinf(x);
            worst.note(float_ulps(got, std::asin(static_cast<long double>(x))), std::to_string(x));
        }
    }
    for (float x : {1.0f, -1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(-1.0f, 0.0f), 0x1p-149f, 0x1p-126f, 0.5f})
        worst.note(float_ulps(trig::asinf(x), std::asin(static_cast<long double>(x))), std::to_string(x));
    EXPECT_LE(worst.error, 1.0L) << "at " << worst.where;
}

TEST(Trig, AsinfKeepsTheSignOfZeroAndRejectsWhatLiesOutsideOneByNaN) {
    EXPECT_TRUE(std::signbit(trig::asinf(-0.0f)));
    EXPECT_EQ(trig::asinf(0.0f), 0.0f);
    EXPECT_FALSE(std::signbit(trig::asinf(0.0f)));
    EXPECT_EQ(trig::asinf(1.0f), static_cast<float>(M_PI / 2));
    EXPECT_EQ(trig::asinf(-1.0f), static_cast<float>(-M_PI / 2));
    for (float x : {std::nextafter(1.0f, 2.0f), -1.5f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(trig::asinf(x))) << x;
}

// (y, x) pairs an arc tangent sweep visits.
void for_each_pair(const std::function<void(double y, double x)>& visit, bool float_range) {
    // Every quadrant of a fine grid around the origin, as the camera's
    // directions and the offset tables' pixel positions are.
    for (int i = -500; i <= 500; ++i)
        for (int j = -500; j <= 500; ++j) visit(i * (1.0 / 256), j * (1.0 / 256) + 0x1p-12);
    // Pairs of any sign and magnitude, and pairs of nearly equal magnitude.
    Sequence sequence{12345};
    const double span = float_range ? 120.0 : 1800.0;
    for (int n = 0; n < 500000; ++n) {
        const double y = std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * span - span / 2));
        const double x = n % 2 == 0 ? std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * span - span / 2))
                                    : y * (0.75 + 0.5 * sequence.uniform());
        const int signs = static_cast<int>(sequence.next() & 3);
        visit(signs & 1 ? -y : y, signs & 2 ? -x : x);
    }
}

TEST(Trig, Atan2fIsWithinOneUlpInEveryQuadrant) {
    Worst worst;
    for_each_pair(
        [&](double y, double x) {
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            const long double ref = std::atan2(static_cast<long double>(fy), static_cast<long double>(fx));
            worst.note(float_ulps(trig::atan2f(fy, fx), ref), std::to_string(fy) + ", " + std::to_string(fx));
        },
        true);
    EXPECT_LE(worst.error, 1.0L) << "at " << worst.where;
}

TEST(Trig, Atan2IsWithinTwoUlpsInEveryQuadrant) {
    Worst worst;
    for_each_pair(
        [&](double y, double x) {
            const long double ref = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
            worst.note(double_ulps(trig::atan2(y, x), ref), std::to_string(y) + ", " + std::to_string(x));
        },
        false);
    EXPECT_LE(worst.error, 2.0L) << "at " << worst.where;
}

TEST(Trig, Atan2GivesCsValuesOnTheAxesAndAtInfinity) {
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
        const double got = trig::atan2(c.y, c.x);
        EXPECT_EQ(got, c.expected) << "atan2(" << c.y << ", " << c.x << ")";
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "atan2(" << c.y << ", " << c.x << ")";
        const float got_float = trig::atan2f(static_cast<float>(c.y), static_cast<float>(c.x));
        EXPECT_EQ(got_float, static_cast<float>(c.expected)) << "atan2f(" << c.y << ", " << c.x << ")";
        EXPECT_EQ(std::signbit(got_float), std::signbit(c.expected)) << "atan2f(" << c.y << ", " << c.x << ")";
    }
    EXPECT_TRUE(std::isnan(trig::atan2(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(trig::atan2(1.0, std::nan(""))));
    EXPECT_TRUE(std::isnan(trig::atan2f(0.0f, std::nanf(""))));
}

// Arguments a sine sweep visits: evenly over the range the show's angles
// take, spread over every magnitude, and the doubles nearest the multiples
// of pi/2, where the reduction has the least to work with.
std::vector<double> sine_arguments() {
    std::vector<double> arguments;
    Sequence sequence{777};
    for (int n = 0; n < 1000000; ++n) arguments.push_back((sequence.uniform() * 2 - 1) * 1e5);
    for (int n = 0; n < 300000; ++n) {
        const double x = std::ldexp(1.0 + sequence.uniform(), static_cast<int>(sequence.uniform() * 100) - 80);
        arguments.push_back(n % 2 ? -x : x);
    }
    const long double half_pi = std::acos(-1.0L) / 2;
    for (int n = 1; n < 1 << 20; n += 1 + n / 64) {
        double near = static_cast<double>(n * half_pi);
        for (int step = 0; step < 3; ++step) near = std::nextafter(near, 0.0);
        for (int step = 0; step < 7; ++step, near = std::nextafter(near, 1e300)) {
            arguments.push_back(near);
            arguments.push_back(-near);
        }
    }
    return arguments;
}

TEST(Trig, SineCosineAndTangentAreWithinTheirBoundsAcrossTheShowsRange) {
    struct Function {
        const char* name;
        double (*ours)(double);
        long double (*reference)(long double);
        long double bound;
    };
    const Function functions[] = {
        {"sin", trig::sin, [](long double x) { return std::sin(x); }, 1.0L},
        {"cos", trig::cos, [](long double x) { return std::cos(x); }, 1.0L},
        {"tan", trig::tan, [](long double x) { return std::tan(x); }, 3.0L},
    };
    const std::vector<double> arguments = sine_arguments();
    for (const Function& f : functions) {
        Worst worst;
        for (double x : arguments) worst.note(double_ulps(f.ours(x), f.reference(x)), std::to_string(x));
        EXPECT_LE(worst.error, f.bound) << f.name << " at " << worst.where;
    }
}

TEST(Trig, SineCosineAndTangentOfZerosInfinitiesAndNaN) {
    EXPECT_TRUE(std::signbit(trig::sin(-0.0)));
    EXPECT_TRUE(std::signbit(trig::tan(-0.0)));
    EXPECT_EQ(trig::sin(0.0), 0.0);
    EXPECT_EQ(trig::cos(0.0), 1.0);
    EXPECT_EQ(trig::cos(-0.0), 1.0);
    for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_TRUE(std::isnan(trig::sin(x))) << x;
        EXPECT_TRUE(std::isnan(trig::cos(x))) << x;
        EXPECT_TRUE(std::isnan(trig::tan(x))) << x;
    }
}

}  // namespace
