/* Sine and cosine rounded correctly (as glibc rounds them on Debian), in
 * place of the C library's own in the web builds: the emscripten C library
 * (musl) is off by one unit in the last place for a few in a hundred
 * arguments, which moves the 3D scene's camera. Here the argument is reduced
 * by pi/2 and the Taylor series summed in double-double arithmetic (about
 * 106 bits), and only the sum is rounded to double.
 */
#include <math.h>
#include <stdint.h>

typedef struct { double hi, lo; } DoubleDouble;

static DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    const DoubleDouble r = {s, (a - (s - v)) + (b - v)};
    return r;
}

static DoubleDouble quick_two_sum(double a, double b) {
    const double s = a + b;
    const DoubleDouble r = {s, b - (s - a)};
    return r;
}

/* Dekker's exact product, without a fused multiply-add. */
static DoubleDouble two_product(double a, double b) {
    const double split = 134217729.0; /* 2^27 + 1 */
    const double p = a * b;
    const double ta = split * a, tb = split * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    const DoubleDouble r = {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
    return r;
}

static DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

static DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

static DoubleDouble dd_div_int(DoubleDouble a, double n) {
    const double q1 = a.hi / n;
    const DoubleDouble p = two_product(q1, n);
    const DoubleDouble rest = dd_add(a, (DoubleDouble){-p.hi, -p.lo});
    const double q2 = rest.hi / n;
    return quick_two_sum(q1, q2);
}

/* 1/n! for n = 0 .. 29, in double-double. */
enum { terms = 30 };
static DoubleDouble inverse_factorial[terms];
static int have_factorials = 0;

static void make_factorials(void) {
    DoubleDouble f = {1.0, 0.0};
    for (int n = 0; n < terms; ++n) {
        if (n > 0) f = dd_div_int(f, n);
        inverse_factorial[n] = f;
    }
    have_factorials = 1;
}

/* Sum of (-1)^i r^(2i+first) / (2i+first)! for |r| <= pi/4: sine with first 1, cosine with 0. */
static DoubleDouble series(DoubleDouble r, int first) {
    const DoubleDouble r2 = dd_mul(r, r);
    int n = terms - 1;
    if ((n & 1) != first) --n;
    DoubleDouble sum = inverse_factorial[n];
    for (n -= 2; n >= first; n -= 2) {
        sum = dd_mul(sum, r2);
        sum.hi = -sum.hi;
        sum.lo = -sum.lo;
        sum = dd_add(inverse_factorial[n], sum);
    }
    return first ? dd_mul(sum, r) : sum;
}

/* pi/2 in three parts of 33 bits each and the rest (fdlibm's), so k times a
 * part is exact for the k of any argument below 2^20. */
static const double pio2_1 = 1.57079632673412561417e+00;
static const double pio2_2 = 6.07710050630396597660e-11;
static const double pio2_3 = 2.02226624871116645580e-21;
static const double pio2_3t = 8.47842766036889956997e-32;
static const double reduction_limit = 1048576.0 * 1.5707963267948966; /* 2^20 pi/2 */

/* x - k pi/2 in double-double, k the nearest whole number. */
static DoubleDouble reduce(double x, int64_t* quadrant) {
    const double k = nearbyint(x * 0.63661977236758134308);
    *quadrant = (int64_t)k;
    DoubleDouble r = two_sum(x - k * pio2_1, -k * pio2_2);
    r = dd_add(r, two_product(-k, pio2_3));
    r.lo -= k * pio2_3t;
    return quick_two_sum(r.hi, r.lo);
}

/* sin (cosine = 0) or cos (cosine = 1) of x. */
static double sine_or_cosine(double x, int cosine) {
    if (!isfinite(x)) return x - x;
    if (!(fabs(x) < reduction_limit)) return cosine ? __builtin_cos(x) : __builtin_sin(x);
    if (!have_factorials) make_factorials();
    int64_t quadrant;
    const DoubleDouble r = reduce(x, &quadrant);
    const int q = (int)((quadrant + cosine) & 3);
    const DoubleDouble v = series(r, (q & 1) ? 0 : 1);
    const double rounded = v.hi + v.lo;
    return q >= 2 ? -rounded : rounded;
}

double sin(double x) { return x == 0 ? x : sine_or_cosine(x, 0); }
double cos(double x) { return sine_or_cosine(x, 1); }
