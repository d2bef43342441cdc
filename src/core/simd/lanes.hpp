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

/// x^1.5 is computed as x·√x with the rounding error of both steps recovered exactly: with
/// s = √x, e = x − s² and lo = x·s − p (p = x·s rounded) are exact, and x^1.5 = p + lo + x·e/(2s)
/// up to a relative 2^-104. x/s = s + e/s, so x·e/(2s) is e·s/2 to a relative 2^-52: no division
/// is needed. The sum r = p + c is the correctly rounded result, hence equal to the C library's
/// pow (whose error stays below 0.513 ulp), whenever the remainder d lies within
/// (0.5 − 0.015)·ulp(r). Outside [2^-600, 2^600], when r is a power of two (the spacing below
/// it is half an ulp), or when the test fails, the lane takes std::pow instead.
constexpr double pow15_low = 0x1p-600;
constexpr double pow15_high = 0x1p600;
constexpr double pow15_margin = 0.485 * 0x1p-52; // (0.5 − 0.015) ulp, per unit of 2^exponent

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

/// Replaces, in lanes whose bit is clear in `ok`, r by std::pow(x, 1.5).
template <std::size_t W> inline void pow15_fallback(const double *x, double *r, unsigned ok) {
    for (std::size_t l = 0; l < W; ++l) {
        if (!(ok & (1u << l))) {
            r[l] = std::pow(x[l], 1.5);
        }
    }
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
inline Sse2 pow15(Sse2 a) {
    const __m128d x = a.v;
    const __m128d in_range = _mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(pow15_low)),
                                        _mm_cmple_pd(x, _mm_set1_pd(pow15_high)));
    const __m128d s = _mm_sqrt_pd(x);
    const __m128d ss = _mm_mul_pd(s, s);
    // x − s² is representable and ss is within an ulp of x, so both subtractions are exact.
    const __m128d e = _mm_sub_pd(_mm_sub_pd(x, ss), product_error(s, s, ss));
    const __m128d p = _mm_mul_pd(x, s);
    const __m128d lo = product_error(x, s, p);
    const __m128d c = _mm_add_pd(lo, _mm_mul_pd(_mm_mul_pd(e, s), _mm_set1_pd(0.5)));
    const __m128d r = _mm_add_pd(p, c);
    const __m128d d = _mm_add_pd(_mm_sub_pd(p, r), c);
    const __m128d exp_bits = _mm_castsi128_pd(_mm_set1_epi64x(0x7ff0000000000000LL));
    const __m128d frac_bits = _mm_castsi128_pd(_mm_set1_epi64x(0x000fffffffffffffLL));
    const __m128d abs_bits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d limit = _mm_mul_pd(_mm_and_pd(r, exp_bits), _mm_set1_pd(pow15_margin));
    __m128d ok = _mm_and_pd(in_range, _mm_cmple_pd(_mm_and_pd(d, abs_bits), limit));
    ok = _mm_and_pd(ok, _mm_cmpneq_pd(_mm_and_pd(r, frac_bits), _mm_setzero_pd()));
    const auto ok_bits = static_cast<unsigned>(_mm_movemask_pd(ok));
    if (ok_bits == 0x3u) {
        return Sse2(r);
    }
    alignas(16) double xs[2], rs[2];
    _mm_store_pd(xs, x);
    _mm_store_pd(rs, r);
    pow15_fallback<2>(xs, rs, ok_bits);
    return Sse2(_mm_load_pd(rs));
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
inline Avx2 pow15(Avx2 a) {
    const __m256d x = a.v;
    const __m256d in_range =
        _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(pow15_low), _CMP_GE_OQ),
                      _mm256_cmp_pd(x, _mm256_set1_pd(pow15_high), _CMP_LE_OQ));
    const __m256d s = _mm256_sqrt_pd(x);
    const __m256d e = _mm256_fnmadd_pd(s, s, x);
    const __m256d p = _mm256_mul_pd(x, s);
    const __m256d lo = _mm256_fmsub_pd(x, s, p);
    const __m256d c = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_mul_pd(e, s), _mm256_set1_pd(0.5)));
    const __m256d r = _mm256_add_pd(p, c);
    const __m256d d = _mm256_add_pd(_mm256_sub_pd(p, r), c);
    const __m256d exp_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000LL));
    const __m256d frac_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x000fffffffffffffLL));
    const __m256d abs_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d limit = _mm256_mul_pd(_mm256_and_pd(r, exp_bits), _mm256_set1_pd(pow15_margin));
    __m256d ok =
        _mm256_and_pd(in_range, _mm256_cmp_pd(_mm256_and_pd(d, abs_bits), limit, _CMP_LE_OQ));
    ok = _mm256_and_pd(
        ok, _mm256_cmp_pd(_mm256_and_pd(r, frac_bits), _mm256_setzero_pd(), _CMP_NEQ_OQ));
    const auto ok_bits = static_cast<unsigned>(_mm256_movemask_pd(ok));
    if (ok_bits == 0xfu) {
        return Avx2(r);
    }
    alignas(32) double xs[4], rs[4];
    _mm256_store_pd(xs, x);
    _mm256_store_pd(rs, r);
    pow15_fallback<4>(xs, rs, ok_bits);
    return Avx2(_mm256_load_pd(rs));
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
inline Avx512 pow15(Avx512 a) {
    const __m512d x = a.v;
    const __mmask8 in_range = _mm512_cmp_pd_mask(x, _mm512_set1_pd(pow15_low), _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(x, _mm512_set1_pd(pow15_high), _CMP_LE_OQ);
    const __m512d s = _mm512_sqrt_pd(x);
    const __m512d e = _mm512_fnmadd_pd(s, s, x);
    const __m512d p = _mm512_mul_pd(x, s);
    const __m512d lo = _mm512_fmsub_pd(x, s, p);
    const __m512d c = _mm512_add_pd(lo, _mm512_mul_pd(_mm512_mul_pd(e, s), _mm512_set1_pd(0.5)));
    const __m512d r = _mm512_add_pd(p, c);
    const __m512d d = _mm512_add_pd(_mm512_sub_pd(p, r), c);
    const __m512d exp_bits = _mm512_castsi512_pd(_mm512_set1_epi64(0x7ff0000000000000LL));
    const __m512d frac_bits = _mm512_castsi512_pd(_mm512_set1_epi64(0x000fffffffffffffLL));
    const __m512d limit = _mm512_mul_pd(_mm512_and_pd(r, exp_bits), _mm512_set1_pd(pow15_margin));
    const __mmask8 ok =
        in_range & _mm512_cmp_pd_mask(_mm512_abs_pd(d), limit, _CMP_LE_OQ) &
        _mm512_cmp_pd_mask(_mm512_and_pd(r, frac_bits), _mm512_setzero_pd(), _CMP_NEQ_OQ);
    if (ok == 0xff) {
        return Avx512(r);
    }
    alignas(64) double xs[8], rs[8];
    _mm512_store_pd(xs, x);
    _mm512_store_pd(rs, r);
    pow15_fallback<8>(xs, rs, static_cast<unsigned>(ok));
    return Avx512(_mm512_load_pd(rs));
}
#endif

} // namespace
} // namespace vkt::simd
