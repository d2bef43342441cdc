#pragma once
// Vector lane types for the kernels. Included only by the instruction-set translation units
// (isa_*.cpp), each compiled for its own target; everything here has internal linkage, so no
// code built for a wide target can be shared with a narrower one.
//
// Every operation is the IEEE operation of each lane (+, −, ×, ÷ and √ correctly rounded), so
// a lane computes exactly the bits of the scalar code that performs the same operations.

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vkt::simd {
namespace {

/// A fast result r with exact remainder d (r + d is the true value to far better than the
/// margin below) is the correctly rounded one, and so the C library's, when r + K·d rounds back
/// to r: then |d| is below (0.5/K) of the spacing of the doubles next to r on the side of d.
/// That spacing halves below a power of two, so one fused test covers both sides. K = 1.031
/// keeps a margin of 0.015 of a spacing, for a library whose error stays below 0.513 ulp (pow);
/// K = 1.0417 keeps 0.02, for one below 0.52 ulp (exp). The FMA path of exp is itself off by up
/// to 0.0016 ulp (see below), so its K = 1.0467 keeps 0.0223: the same 0.02 beyond its own error.
constexpr double pow15_check = 1.031;
constexpr double exp_check = 1.0417;
constexpr double exp_check_fma = 1.0467;

/// x^1.5 is computed as x·√x with the rounding error of both steps recovered exactly: with
/// s = √x, e = x − s² and lo = x·s − p (p = x·s rounded) are exact, and x^1.5 = p + lo + x·e/(2s)
/// up to a relative 2^-104. x/s = s + e/s, so x·e/(2s) is e·s/2 to a relative 2^-52: no division
/// is needed. Below 2^-600 (where the products could lose bits to underflow) or when the test
/// fails, the lane takes std::pow instead; above 2^682 the result overflows and NaN, negative
/// and infinite x give a NaN remainder, so the test fails by itself.
constexpr double pow15_low = 0x1p-600;

/// exp(q) = 2^(k/512) · exp(r) with k = round(q·512/ln 2) and |r| ≤ ln 2/1024 (a little more
/// from rounding), so |r| < 2^-10.4. The 29-bit head of ln 2/512 times k (|k| < 2^20) is exact
/// and so is its difference with q. The table holds 2^(j/512) as hi + lo to 2^-99.
///
/// The SSE2 path (no FMA) keeps r as r + rl (the tail's product and the rounding of r are below
/// 2^-75), adds exp(r) − 1 = r + rl + r²/2 + … + r⁶/720 in double-double and is within 0.0001
/// ulp. The FMA path takes r in one fused step (error ≤ 2^-64), p = r²·(1/2 + r/6 + r²/24 +
/// r³/120) (the next term is below 2^-72) and the tail th·(r + p) + tl·(1 + r) in two fused
/// steps (each rounding ≤ 2^-64 for th near 1, ≤ 2^-63 for th near 2): the sum th + tail before
/// the last rounding is within 0.0016 ulp of exp(q)·2^-k/512, so its check keeps 0.022.
/// Where |q| > 708 (the result could leave the normal range) or the check fails, the lane takes
/// std::exp; at or below −746 (exp < 2^-1076, a quarter of the least subnormal) the result is +0.
constexpr int exp_table_bits = 9;
constexpr int exp_table_size = 1 << exp_table_bits;
constexpr double exp_limit = 708.0;
constexpr double exp_zero_below = -746.0;
constexpr double exp_inv_step = 0x1.71547652b82fep+9; // 512/ln 2
constexpr double exp_step_hi = 0x1.62e42ffp-10;       // ln 2/512, first 29 bits
constexpr double exp_step_lo = -0x1.718432a1b0e26p-44;
constexpr double exp_shifter = 0x1.8p52; // adding it rounds to an integer kept in the low bits
constexpr double exp_c2 = 0.5, exp_c3 = 0x1.5555555555555p-3, exp_c4 = 0x1.5555555555555p-5,
                 exp_c5 = 0x1.1111111111111p-7, exp_c6 = 0x1.6c16c16c16c17p-10;

/// Double-double arithmetic for building the table at compile time (no FMA: Dekker's product).
struct DoubleDouble {
    double hi, lo;
};
constexpr DoubleDouble dd_fast_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}
constexpr DoubleDouble dd_product(double a, double b) {
    const double p = a * b;
    const double ca = 134217729.0 * a, cb = 134217729.0 * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
constexpr DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = dd_product(a.hi, b.hi);
    return dd_fast_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
/// √a for a double-double a in [1, 4): Newton in double, then one exact correction step.
constexpr DoubleDouble dd_sqrt(DoubleDouble a) {
    double y = 1.0;
    for (int i = 0; i < 8; ++i) {
        y = 0.5 * (y + a.hi / y);
    }
    const DoubleDouble yy = dd_product(y, y);
    const double residual = ((a.hi - yy.hi) - yy.lo) + a.lo;
    return dd_fast_sum(y, residual / (y + y));
}

/// 2^(j/512) = pair[j][0] + pair[j][1], j = 0 … 511; one 16-byte load fetches both parts.
struct ExpTable {
    double pair[exp_table_size][2];
};
constexpr ExpTable make_exp_table() {
    // root[b] = 2^(2^b/512), from 2^(1/2) down by repeated square roots.
    DoubleDouble root[exp_table_bits];
    root[exp_table_bits - 1] = dd_sqrt({2.0, 0.0});
    for (int b = exp_table_bits - 2; b >= 0; --b) {
        root[b] = dd_sqrt(root[b + 1]);
    }
    ExpTable t{};
    for (int j = 0; j < exp_table_size; ++j) {
        DoubleDouble v{1.0, 0.0};
        for (int b = 0; b < exp_table_bits; ++b) {
            if ((j >> b) & 1) {
                v = dd_mul(v, root[b]);
            }
        }
        t.pair[j][0] = v.hi;
        t.pair[j][1] = v.lo;
    }
    return t;
}
constexpr ExpTable exp_table = make_exp_table();

/// One double: the scalar path, which keeps the plain library calls.
struct Scalar {
    static constexpr std::size_t width = 1;
    double v;
    Scalar(double d) : v(d) {}
    static Scalar load(const double *p) { return Scalar(*p); }
    void store(double *p) const { *p = v; }
};
inline Scalar operator+(Scalar a, Scalar b) {
    return Scalar(a.v + b.v);
}
inline Scalar operator-(Scalar a, Scalar b) {
    return Scalar(a.v - b.v);
}
inline Scalar operator*(Scalar a, Scalar b) {
    return Scalar(a.v * b.v);
}
inline Scalar operator/(Scalar a, Scalar b) {
    return Scalar(a.v / b.v);
}
inline Scalar lane_sqrt(Scalar a) {
    return Scalar(std::sqrt(a.v));
}
inline Scalar pow15(Scalar x) {
    return Scalar(std::pow(x.v, 1.5));
}
/// The scalar path has no fast path: every lane is exact and `ok` is all ones.
inline Scalar pow15_fast(Scalar x, unsigned &ok) {
    ok = 1u;
    return pow15(x);
}
/// The first step of pow15_fast: √x (the scalar path needs none and passes x on).
inline Scalar pow15_root(Scalar x) {
    return x;
}
/// pow15_fast(x, ok) given s = pow15_root(x).
inline Scalar pow15_from_root(Scalar x, Scalar, unsigned &ok) {
    return pow15_fast(x, ok);
}
inline Scalar lane_exp(Scalar x) {
    return Scalar(std::exp(x.v));
}
inline Scalar exp_fast(Scalar x, unsigned &ok) {
    ok = 1u;
    return lane_exp(x);
}
/// value where len >= cutoff (or len is NaN), +0 where len < cutoff.
inline Scalar zero_below(Scalar value, Scalar len, double cutoff) {
    return len.v < cutoff ? Scalar(0.0) : value;
}
/// value where len > limit, +0 where len <= limit or len is NaN.
inline Scalar keep_above(Scalar value, Scalar len, double limit) {
    return len.v > limit ? value : Scalar(0.0);
}

/// a < b ? a : b per lane (b where either is NaN), as minsd/minpd compute it.
inline Scalar lane_min(Scalar a, Scalar b) {
    return a.v < b.v ? a : b;
}
/// Bit l set where lane l of a is below c.
inline unsigned lanes_below(Scalar a, double c) {
    return a.v < c ? 1u : 0u;
}

#if defined(__SSE2__)
/// Two doubles in an SSE2 register.
struct Sse2 {
    static constexpr std::size_t width = 2;
    __m128d v;
    Sse2(double d) : v(_mm_set1_pd(d)) {}
    explicit Sse2(__m128d r) : v(r) {}
    static Sse2 load(const double *p) { return Sse2(_mm_loadu_pd(p)); }
    void store(double *p) const { _mm_storeu_pd(p, v); }
};
inline Sse2 operator+(Sse2 a, Sse2 b) {
    return Sse2(_mm_add_pd(a.v, b.v));
}
inline Sse2 operator-(Sse2 a, Sse2 b) {
    return Sse2(_mm_sub_pd(a.v, b.v));
}
inline Sse2 operator*(Sse2 a, Sse2 b) {
    return Sse2(_mm_mul_pd(a.v, b.v));
}
inline Sse2 operator/(Sse2 a, Sse2 b) {
    return Sse2(_mm_div_pd(a.v, b.v));
}
inline Sse2 lane_sqrt(Sse2 a) {
    return Sse2(_mm_sqrt_pd(a.v));
}
inline Sse2 zero_below(Sse2 value, Sse2 len, double cutoff) {
    return Sse2(_mm_andnot_pd(_mm_cmplt_pd(len.v, _mm_set1_pd(cutoff)), value.v));
}
inline Sse2 keep_above(Sse2 value, Sse2 len, double limit) {
    return Sse2(_mm_and_pd(_mm_cmpgt_pd(len.v, _mm_set1_pd(limit)), value.v));
}
inline Sse2 lane_min(Sse2 a, Sse2 b) {
    return Sse2(_mm_min_pd(a.v, b.v));
}
inline unsigned lanes_below(Sse2 a, double c) {
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a.v, _mm_set1_pd(c))));
}
/// Veltkamp's split: a = hi + lo exactly, each half with at most 26 significant bits.
inline void split(__m128d a, __m128d &hi, __m128d &lo) {
    const __m128d c = _mm_mul_pd(_mm_set1_pd(134217729.0), a);
    hi = _mm_sub_pd(c, _mm_sub_pd(c, a));
    lo = _mm_sub_pd(a, hi);
}
/// Dekker's exact product without FMA: a·b − round(a·b), for |a|, |b| within 2^±600.
inline __m128d product_error(__m128d a, __m128d b, __m128d p) {
    __m128d ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    __m128d err = _mm_sub_pd(_mm_mul_pd(ah, bh), p);
    err = _mm_add_pd(err, _mm_mul_pd(ah, bl));
    err = _mm_add_pd(err, _mm_mul_pd(al, bh));
    return _mm_add_pd(err, _mm_mul_pd(al, bl));
}
inline Sse2 pow15_root(Sse2 x) {
    return Sse2(_mm_sqrt_pd(x.v));
}
inline Sse2 pow15_from_root(Sse2 a, Sse2 root, unsigned &ok_bits) {
    const __m128d x = a.v;
    const __m128d s = root.v;
    const __m128d ss = _mm_mul_pd(s, s);
    // x − s² is representable and ss is within an ulp of x, so both subtractions are exact.
    const __m128d e = _mm_sub_pd(_mm_sub_pd(x, ss), product_error(s, s, ss));
    const __m128d p = _mm_mul_pd(x, s);
    const __m128d lo = product_error(x, s, p);
    const __m128d c = _mm_add_pd(lo, _mm_mul_pd(e, _mm_mul_pd(s, _mm_set1_pd(0.5))));
    const __m128d r = _mm_add_pd(p, c);
    const __m128d d = _mm_add_pd(_mm_sub_pd(p, r), c);
    const __m128d kept = _mm_add_pd(r, _mm_mul_pd(d, _mm_set1_pd(pow15_check)));
    const __m128d ok = _mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(pow15_low)), _mm_cmpeq_pd(kept, r));
    ok_bits = static_cast<unsigned>(_mm_movemask_pd(ok));
    return Sse2(r);
}
inline Sse2 pow15_fast(Sse2 x, unsigned &ok_bits) {
    return pow15_from_root(x, pow15_root(x), ok_bits);
}

inline Sse2 exp_fast(Sse2 a, unsigned &ok_bits) {
    const __m128d q = a.v;
    const __m128d kd_s =
        _mm_add_pd(_mm_mul_pd(q, _mm_set1_pd(exp_inv_step)), _mm_set1_pd(exp_shifter));
    const __m128d kd = _mm_sub_pd(kd_s, _mm_set1_pd(exp_shifter));
    // kd·exp_step_hi has at most 53 bits and lies within 2^-8 of q: both steps are exact.
    const __m128d t = _mm_sub_pd(q, _mm_mul_pd(kd, _mm_set1_pd(exp_step_hi)));
    const __m128d c = _mm_mul_pd(kd, _mm_set1_pd(exp_step_lo));
    const __m128d r = _mm_sub_pd(t, c);
    const __m128d rl = _mm_sub_pd(_mm_sub_pd(t, r), c);
    __m128d poly = _mm_add_pd(_mm_mul_pd(r, _mm_set1_pd(exp_c6)), _mm_set1_pd(exp_c5));
    poly = _mm_add_pd(_mm_mul_pd(poly, r), _mm_set1_pd(exp_c4));
    poly = _mm_add_pd(_mm_mul_pd(poly, r), _mm_set1_pd(exp_c3));
    poly = _mm_add_pd(_mm_mul_pd(poly, r), _mm_set1_pd(exp_c2));
    poly = _mm_mul_pd(poly, _mm_mul_pd(r, r));
    const __m128i ki = _mm_castpd_si128(kd_s);
    const __m128i j = _mm_and_si128(ki, _mm_set1_epi64x(exp_table_size - 1));
    const auto j0 = static_cast<std::size_t>(_mm_cvtsi128_si64(j));
    const auto j1 = static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(j, j)));
    const __m128d p0 = _mm_loadu_pd(exp_table.pair[j0]);
    const __m128d p1 = _mm_loadu_pd(exp_table.pair[j1]);
    const __m128d th = _mm_unpacklo_pd(p0, p1);
    const __m128d tl = _mm_unpackhi_pd(p0, p1);
    const __m128d mh = _mm_mul_pd(th, r);
    const __m128d ml = product_error(th, r, mh);
    const __m128d s = _mm_add_pd(th, mh);
    const __m128d sl = _mm_add_pd(_mm_sub_pd(th, s), mh);
    const __m128d u = _mm_add_pd(rl, poly);
    __m128d w = _mm_add_pd(_mm_mul_pd(tl, r), tl);
    w = _mm_add_pd(_mm_add_pd(w, sl), ml);
    const __m128d tail = _mm_add_pd(_mm_mul_pd(th, u), w);
    const __m128d res = _mm_add_pd(s, tail);
    const __m128d d = _mm_add_pd(_mm_sub_pd(s, res), tail);
    const __m128d kept = _mm_add_pd(res, _mm_mul_pd(d, _mm_set1_pd(exp_check)));
    const __m128d abs_q = _mm_and_pd(q, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
    const __m128d ok =
        _mm_and_pd(_mm_cmple_pd(abs_q, _mm_set1_pd(exp_limit)), _mm_cmpeq_pd(kept, res));
    // 2^(k >> 9) multiplies by adding to the exponent field (k is the low bits of ki).
    const __m128i scale =
        _mm_and_si128(_mm_slli_epi64(ki, 52 - exp_table_bits),
                      _mm_set1_epi64x(static_cast<long long>(0xfff0000000000000ULL)));
    __m128d out = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(res), scale));
    const __m128d zero = _mm_cmple_pd(q, _mm_set1_pd(exp_zero_below));
    out = _mm_andnot_pd(zero, out);
    ok_bits = static_cast<unsigned>(_mm_movemask_pd(_mm_or_pd(ok, zero)));
    return Sse2(out);
}
#endif

#if defined(__AVX2__) && defined(__FMA__)
/// Four doubles in an AVX register; FMA recovers the rounding errors of x^1.5 exactly.
struct Avx2 {
    static constexpr std::size_t width = 4;
    __m256d v;
    Avx2(double d) : v(_mm256_set1_pd(d)) {}
    explicit Avx2(__m256d r) : v(r) {}
    static Avx2 load(const double *p) { return Avx2(_mm256_loadu_pd(p)); }
    void store(double *p) const { _mm256_storeu_pd(p, v); }
};
inline Avx2 operator+(Avx2 a, Avx2 b) {
    return Avx2(_mm256_add_pd(a.v, b.v));
}
inline Avx2 operator-(Avx2 a, Avx2 b) {
    return Avx2(_mm256_sub_pd(a.v, b.v));
}
inline Avx2 operator*(Avx2 a, Avx2 b) {
    return Avx2(_mm256_mul_pd(a.v, b.v));
}
inline Avx2 operator/(Avx2 a, Avx2 b) {
    return Avx2(_mm256_div_pd(a.v, b.v));
}
inline Avx2 lane_sqrt(Avx2 a) {
    return Avx2(_mm256_sqrt_pd(a.v));
}
inline Avx2 zero_below(Avx2 value, Avx2 len, double cutoff) {
    return Avx2(
        _mm256_andnot_pd(_mm256_cmp_pd(len.v, _mm256_set1_pd(cutoff), _CMP_LT_OQ), value.v));
}
inline Avx2 keep_above(Avx2 value, Avx2 len, double limit) {
    return Avx2(_mm256_and_pd(_mm256_cmp_pd(len.v, _mm256_set1_pd(limit), _CMP_GT_OQ), value.v));
}
inline Avx2 lane_min(Avx2 a, Avx2 b) {
    return Avx2(_mm256_min_pd(a.v, b.v));
}
inline unsigned lanes_below(Avx2 a, double c) {
    return static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_cmp_pd(a.v, _mm256_set1_pd(c), _CMP_LT_OQ)));
}
inline Avx2 pow15_root(Avx2 x) {
    return Avx2(_mm256_sqrt_pd(x.v));
}
inline Avx2 pow15_from_root(Avx2 a, Avx2 root, unsigned &ok_bits) {
    const __m256d x = a.v;
    const __m256d s = root.v;
    const __m256d e = _mm256_fnmadd_pd(s, s, x);
    const __m256d p = _mm256_mul_pd(x, s);
    const __m256d lo = _mm256_fmsub_pd(x, s, p);
    const __m256d c = _mm256_fmadd_pd(e, _mm256_mul_pd(s, _mm256_set1_pd(0.5)), lo);
    const __m256d r = _mm256_add_pd(p, c);
    const __m256d d = _mm256_add_pd(_mm256_sub_pd(p, r), c);
    const __m256d kept = _mm256_fmadd_pd(d, _mm256_set1_pd(pow15_check), r);
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(pow15_low), _CMP_GE_OQ),
                                     _mm256_cmp_pd(kept, r, _CMP_EQ_OQ));
    ok_bits = static_cast<unsigned>(_mm256_movemask_pd(ok));
    return Avx2(r);
}
inline Avx2 pow15_fast(Avx2 x, unsigned &ok_bits) {
    return pow15_from_root(x, pow15_root(x), ok_bits);
}

inline Avx2 exp_fast(Avx2 a, unsigned &ok_bits) {
    const __m256d q = a.v;
    const __m256d kd_s =
        _mm256_fmadd_pd(q, _mm256_set1_pd(exp_inv_step), _mm256_set1_pd(exp_shifter));
    const __m256d kd = _mm256_sub_pd(kd_s, _mm256_set1_pd(exp_shifter));
    const __m256d t = _mm256_fnmadd_pd(kd, _mm256_set1_pd(exp_step_hi), q); // exact
    const __m256d r = _mm256_fnmadd_pd(kd, _mm256_set1_pd(exp_step_lo), t);
    // p = exp(r) − 1 − r by Estrin's scheme: two short chains instead of one long one.
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d c23 = _mm256_fmadd_pd(r, _mm256_set1_pd(exp_c3), _mm256_set1_pd(exp_c2));
    const __m256d c45 = _mm256_fmadd_pd(r, _mm256_set1_pd(exp_c5), _mm256_set1_pd(exp_c4));
    const __m256d p = _mm256_mul_pd(r2, _mm256_fmadd_pd(r2, c45, c23));
    const __m256i ki = _mm256_castpd_si256(kd_s);
    const __m256i j = _mm256_and_si256(ki, _mm256_set1_epi64x(exp_table_size - 1));
    // Four 16-byte loads and two shuffles: faster here than two gathers.
    alignas(32) std::int64_t js[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(js), j);
    const __m256d p02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(exp_table.pair[js[0]])),
                             _mm_loadu_pd(exp_table.pair[js[2]]), 1);
    const __m256d p13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(exp_table.pair[js[1]])),
                             _mm_loadu_pd(exp_table.pair[js[3]]), 1);
    const __m256d th = _mm256_unpacklo_pd(p02, p13);
    const __m256d tl = _mm256_unpackhi_pd(p02, p13);
    // tail = th·(r + p) + tl·(1 + r); tl·p is below 2^-75 and left out.
    const __m256d w = _mm256_fmadd_pd(tl, r, tl);
    const __m256d m = _mm256_fmadd_pd(th, r, w);
    const __m256d tail = _mm256_fmadd_pd(th, p, m);
    const __m256d res = _mm256_add_pd(th, tail);
    const __m256d d = _mm256_add_pd(_mm256_sub_pd(th, res), tail); // exact: |tail| < th
    const __m256d kept = _mm256_fmadd_pd(d, _mm256_set1_pd(exp_check_fma), res);
    const __m256d abs_q =
        _mm256_and_pd(q, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(abs_q, _mm256_set1_pd(exp_limit), _CMP_LE_OQ),
                                     _mm256_cmp_pd(kept, res, _CMP_EQ_OQ));
    // 2^(k >> 9) multiplies by adding to the exponent field (k is the low bits of ki).
    const __m256i scale =
        _mm256_and_si256(_mm256_slli_epi64(ki, 52 - exp_table_bits),
                         _mm256_set1_epi64x(static_cast<long long>(0xfff0000000000000ULL)));
    __m256d out = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(res), scale));
    const __m256d zero = _mm256_cmp_pd(q, _mm256_set1_pd(exp_zero_below), _CMP_LE_OQ);
    out = _mm256_andnot_pd(zero, out);
    ok_bits = static_cast<unsigned>(_mm256_movemask_pd(_mm256_or_pd(ok, zero)));
    return Avx2(out);
}
#endif

#if defined(__AVX512F__) && defined(__AVX512DQ__)
/// Eight doubles in an AVX-512 register.
struct Avx512 {
    static constexpr std::size_t width = 8;
    __m512d v;
    Avx512(double d) : v(_mm512_set1_pd(d)) {}
    explicit Avx512(__m512d r) : v(r) {}
    static Avx512 load(const double *p) { return Avx512(_mm512_loadu_pd(p)); }
    void store(double *p) const { _mm512_storeu_pd(p, v); }
};
inline Avx512 operator+(Avx512 a, Avx512 b) {
    return Avx512(_mm512_add_pd(a.v, b.v));
}
inline Avx512 operator-(Avx512 a, Avx512 b) {
    return Avx512(_mm512_sub_pd(a.v, b.v));
}
inline Avx512 operator*(Avx512 a, Avx512 b) {
    return Avx512(_mm512_mul_pd(a.v, b.v));
}
inline Avx512 operator/(Avx512 a, Avx512 b) {
    return Avx512(_mm512_div_pd(a.v, b.v));
}
inline Avx512 lane_sqrt(Avx512 a) {
    // All lanes through the zero-masked form: the plain one starts from an undefined register,
    // which GCC reports as uninitialised once the call is inlined into a kernel.
    return Avx512(_mm512_maskz_sqrt_pd(0xff, a.v));
}
inline Avx512 zero_below(Avx512 value, Avx512 len, double cutoff) {
    // Keep the lanes that are not below the cut-off (NaN included).
    const __mmask8 keep = _mm512_cmp_pd_mask(len.v, _mm512_set1_pd(cutoff), _CMP_NLT_UQ);
    return Avx512(_mm512_maskz_mov_pd(keep, value.v));
}
inline Avx512 keep_above(Avx512 value, Avx512 len, double limit) {
    const __mmask8 keep = _mm512_cmp_pd_mask(len.v, _mm512_set1_pd(limit), _CMP_GT_OQ);
    return Avx512(_mm512_maskz_mov_pd(keep, value.v));
}
inline Avx512 lane_min(Avx512 a, Avx512 b) {
    return Avx512(_mm512_min_pd(a.v, b.v));
}
inline unsigned lanes_below(Avx512 a, double c) {
    return static_cast<unsigned>(_mm512_cmp_pd_mask(a.v, _mm512_set1_pd(c), _CMP_LT_OQ));
}
inline Avx512 pow15_root(Avx512 x) {
    return lane_sqrt(x);
}
inline Avx512 pow15_from_root(Avx512 a, Avx512 root, unsigned &ok_bits) {
    const __m512d x = a.v;
    const __m512d s = root.v;
    const __m512d e = _mm512_fnmadd_pd(s, s, x);
    const __m512d p = _mm512_mul_pd(x, s);
    const __m512d lo = _mm512_fmsub_pd(x, s, p);
    const __m512d c = _mm512_fmadd_pd(e, _mm512_mul_pd(s, _mm512_set1_pd(0.5)), lo);
    const __m512d r = _mm512_add_pd(p, c);
    const __m512d d = _mm512_add_pd(_mm512_sub_pd(p, r), c);
    const __m512d kept = _mm512_fmadd_pd(d, _mm512_set1_pd(pow15_check), r);
    ok_bits = static_cast<unsigned>(_mm512_cmp_pd_mask(x, _mm512_set1_pd(pow15_low), _CMP_GE_OQ) &
                                    _mm512_cmp_pd_mask(kept, r, _CMP_EQ_OQ));
    return Avx512(r);
}
inline Avx512 pow15_fast(Avx512 x, unsigned &ok_bits) {
    return pow15_from_root(x, pow15_root(x), ok_bits);
}

/// exp on the two halves with the AVX2 code (this target includes AVX2 and FMA).
inline Avx512 exp_fast(Avx512 a, unsigned &ok_bits) {
    unsigned ok_lo, ok_hi;
    const Avx2 lo = exp_fast(Avx2(_mm512_maskz_extractf64x4_pd(0xff, a.v, 0)), ok_lo);
    const Avx2 hi = exp_fast(Avx2(_mm512_maskz_extractf64x4_pd(0xff, a.v, 1)), ok_hi);
    ok_bits = ok_lo | (ok_hi << 4);
    // Joined through memory: the insert intrinsics start from an undefined register, which GCC
    // reports as uninitialised once this is inlined into a loop.
    alignas(64) double joined[8];
    lo.store(joined);
    hi.store(joined + 4);
    return Avx512::load(joined);
}
#endif

/// r with the lanes whose bit is clear in `ok` replaced by f(x) of that lane.
template <class L, class F> L patch_lanes(L x, L r, unsigned ok, F f) {
    constexpr unsigned all = (1u << L::width) - 1u;
    if (ok == all) {
        return r;
    }
    double xs[L::width], rs[L::width];
    x.store(xs);
    r.store(rs);
    for (std::size_t l = 0; l < L::width; ++l) {
        if (!(ok & (1u << l))) {
            rs[l] = f(xs[l]);
        }
    }
    return L::load(rs);
}

/// x^1.5 and exp of every lane of a vector type as the C library returns them: the fast path
/// where it proves its rounding, the library for the other lanes. (Scalar's exact overloads
/// above are chosen before these templates.)
template <class L> L pow15(L x) {
    unsigned ok;
    const L r = pow15_fast(x, ok);
    return patch_lanes(x, r, ok, [](double v) { return std::pow(v, 1.5); });
}
template <class L> L lane_exp(L x) {
    unsigned ok;
    const L r = exp_fast(x, ok);
    return patch_lanes(x, r, ok, [](double v) { return std::exp(v); });
}

} // namespace
} // namespace vkt::simd
