#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
// Forced inline, so that the operations take on the instruction set of the function
// that uses them (see WideVectors).
 #define ORVANE_PAIR_INLINE inline __attribute__ ((always_inline))
#else
 #define ORVANE_PAIR_INLINE inline
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define ORVANE_SIMD_PAIR_SSE2 1
#else
 #define ORVANE_SIMD_PAIR_SSE2 0
#endif

/**
    Two values processed as one: the left and right channel of a stereo stage, in
    the lanes of one SSE2 register where the processor has them (every x86-64 one),
    and as two plain values elsewhere.

    Each operation is the IEEE operation of the scalar type on each lane, so code
    written with pairs gives bit for bit the numbers of the same code written for one
    channel at a time. Lane 0 is the left channel, lane 1 the right.

    SimdPair<float> keeps its two floats in the low half of a four-lane register;
    SimdPair<double> fills a two-lane register.
*/
template <typename T>
struct SimdPair;

#if ORVANE_SIMD_PAIR_SSE2

template <>
struct SimdPair<double>
{
    __m128d v;

    /** Both lanes set to x. */
    static ORVANE_PAIR_INLINE SimdPair broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }

    /** Lane 0 = a, lane 1 = b. */
    static ORVANE_PAIR_INLINE SimdPair make (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }

    /** Lane 0 = *a, lane 1 = *b. */
    static ORVANE_PAIR_INLINE SimdPair load (const double* a, const double* b) noexcept { return make (*a, *b); }

    /** Lane 1 to *b, then lane 0 to *a: when a and b are the same address, lane 0 stays. */
    ORVANE_PAIR_INLINE void store (double* a, double* b) const noexcept
    {
        _mm_store_sd (b, _mm_unpackhi_pd (v, v));
        _mm_store_sd (a, v);
    }

    /** Lane 0 = p[0], lane 1 = p[1]; p need not be aligned. */
    static ORVANE_PAIR_INLINE SimdPair loadFrame (const double* p) noexcept { return { _mm_loadu_pd (p) }; }

    /** p[0] = lane 0, p[1] = lane 1; p need not be aligned. */
    ORVANE_PAIR_INLINE void storeFrame (double* p) const noexcept { _mm_storeu_pd (p, v); }

    /** The left lane. */
    ORVANE_PAIR_INLINE double lane0() const noexcept { return _mm_cvtsd_f64 (v); }

    /** The right lane. */
    ORVANE_PAIR_INLINE double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend ORVANE_PAIR_INLINE SimdPair operator+ (SimdPair a, SimdPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator- (SimdPair a, SimdPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator* (SimdPair a, SimdPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator/ (SimdPair a, SimdPair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    /** Lane-wise minimum and maximum (the second operand when either is NaN). */
    static ORVANE_PAIR_INLINE SimdPair min (SimdPair a, SimdPair b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    static ORVANE_PAIR_INLINE SimdPair max (SimdPair a, SimdPair b) noexcept { return { _mm_max_pd (a.v, b.v) }; }

    /** Lane-wise square root. */
    static ORVANE_PAIR_INLINE SimdPair sqrt (SimdPair a) noexcept { return { _mm_sqrt_pd (a.v) }; }

    /** Lane-wise |a|. */
    static ORVANE_PAIR_INLINE SimdPair abs (SimdPair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_PAIR_INLINE SimdPair greaterThan (SimdPair a, SimdPair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_PAIR_INLINE SimdPair select (SimdPair mask, SimdPair ifTrue, SimdPair ifFalse) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, ifTrue.v), _mm_andnot_pd (mask.v, ifFalse.v)) };
    }

    /** Whether any lane, or both lanes, of a comparison's mask are set. */
    static ORVANE_PAIR_INLINE bool anyTrue (SimdPair mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
    static ORVANE_PAIR_INLINE bool allTrue (SimdPair mask) noexcept { return _mm_movemask_pd (mask.v) == 3; }

    /** Lane-wise a with the sign of s. */
    static ORVANE_PAIR_INLINE SimdPair copySign (SimdPair a, SimdPair s) noexcept
    {
        const auto sign = _mm_set1_pd (-0.0);
        return { _mm_or_pd (_mm_andnot_pd (sign, a.v), _mm_and_pd (sign, s.v)) };
    }

    /** Lane-wise round to the nearest integer (ties to even), for |a| < 2^51. */
    static ORVANE_PAIR_INLINE SimdPair roundToInteger (SimdPair a) noexcept
    {
        const auto shifter = _mm_set1_pd (shifterValue);
        return { _mm_sub_pd (_mm_add_pd (a.v, shifter), shifter) };
    }

    /** Lane-wise 2^n for integer-valued n in -1022 .. 1023, exact. */
    static ORVANE_PAIR_INLINE SimdPair exp2OfInteger (SimdPair n) noexcept
    {
        // n + 1.5 * 2^52 holds n in its low mantissa bits; adding the exponent bias
        // and moving the result into the exponent field gives the power of two.
        const auto bits = _mm_castpd_si128 (_mm_add_pd (n.v, _mm_set1_pd (shifterValue)));
        const auto biased = _mm_add_epi64 (bits, _mm_set1_epi64x (exponentBias));
        return { _mm_castsi128_pd (_mm_slli_epi64 (biased, mantissaBits)) };
    }

    /** For positive, normal, finite lanes: the exponent e of x = 2^e m, 1 <= m < 2. */
    static ORVANE_PAIR_INLINE SimdPair exponentOf (SimdPair x) noexcept
    {
        // The biased exponent, moved into the mantissa of 2^52 and read back as a double.
        const auto exponentBits = _mm_srli_epi64 (_mm_castpd_si128 (x.v), mantissaBits);
        const auto magic = _mm_set1_pd (twoTo52);
        const auto biased = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (exponentBits, _mm_castpd_si128 (magic))), magic);
        return { _mm_sub_pd (biased, _mm_set1_pd (static_cast<double> (exponentBias))) };
    }

    /** For positive, normal, finite lanes: the m of x = 2^e m, 1 <= m < 2. */
    static ORVANE_PAIR_INLINE SimdPair mantissaOf (SimdPair x) noexcept
    {
        const auto mantissaMask = _mm_set1_epi64x (int64_t ((uint64_t (1) << mantissaBits) - 1));
        const auto oneBits = _mm_castpd_si128 (_mm_set1_pd (1.0));
        return { _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (_mm_castpd_si128 (x.v), mantissaMask), oneBits)) };
    }

    /** 1.5 * 2^52: adding and subtracting it rounds a double to an integer. */
    static constexpr double shifterValue = 6755399441055744.0;
    static constexpr double twoTo52 = 4503599627370496.0;
    static constexpr int64_t exponentBias = 1023;
    static constexpr int mantissaBits = 52;
};

template <>
struct SimdPair<float>
{
    __m128 v;

    /** Both lanes set to x. */
    static ORVANE_PAIR_INLINE SimdPair broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    /** Lane 0 = a, lane 1 = b. */
    static ORVANE_PAIR_INLINE SimdPair make (float a, float b) noexcept { return { _mm_setr_ps (a, b, 0.0f, 0.0f) }; }

    /** Lane 0 = *a, lane 1 = *b. */
    static ORVANE_PAIR_INLINE SimdPair load (const float* a, const float* b) noexcept
    {
        return { _mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)) };
    }

    /** Lane 1 to *b, then lane 0 to *a: when a and b are the same address, lane 0 stays. */
    ORVANE_PAIR_INLINE void store (float* a, float* b) const noexcept
    {
        _mm_store_ss (b, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, v);
    }

    /** Lane 0 = p[0], lane 1 = p[1]: one interleaved stereo frame. */
    static ORVANE_PAIR_INLINE SimdPair loadFrame (const float* p) noexcept
    {
        return { _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))) };
    }

    /** Lane 0 to p[0], lane 1 to p[1]. */
    ORVANE_PAIR_INLINE void storeFrame (float* p) const noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

    /** The left lane. */
    ORVANE_PAIR_INLINE float lane0() const noexcept { return _mm_cvtss_f32 (v); }

    /** The right lane. */
    ORVANE_PAIR_INLINE float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    /** Both lanes widened to double. */
    ORVANE_PAIR_INLINE SimdPair<double> toDouble() const noexcept { return { _mm_cvtps_pd (v) }; }

    /** Both lanes of a double pair rounded to float. */
    static ORVANE_PAIR_INLINE SimdPair fromDouble (SimdPair<double> d) noexcept { return { _mm_cvtpd_ps (d.v) }; }

    friend ORVANE_PAIR_INLINE SimdPair operator+ (SimdPair a, SimdPair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator- (SimdPair a, SimdPair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator* (SimdPair a, SimdPair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend ORVANE_PAIR_INLINE SimdPair operator/ (SimdPair a, SimdPair b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** Lane-wise minimum and maximum (the second operand when either is NaN). */
    static ORVANE_PAIR_INLINE SimdPair min (SimdPair a, SimdPair b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static ORVANE_PAIR_INLINE SimdPair max (SimdPair a, SimdPair b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** Lane-wise square root. */
    static ORVANE_PAIR_INLINE SimdPair sqrt (SimdPair a) noexcept { return { _mm_sqrt_ps (a.v) }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_PAIR_INLINE SimdPair greaterThan (SimdPair a, SimdPair b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_PAIR_INLINE SimdPair select (SimdPair mask, SimdPair ifTrue, SimdPair ifFalse) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, ifTrue.v), _mm_andnot_ps (mask.v, ifFalse.v)) };
    }
};

#else

/** The portable pair: two plain values, the same operations. */
template <typename T>
struct SimdPair
{
    T a, b;

    static ORVANE_PAIR_INLINE SimdPair broadcast (T x) noexcept { return { x, x }; }
    static ORVANE_PAIR_INLINE SimdPair make (T x, T y) noexcept { return { x, y }; }
    static ORVANE_PAIR_INLINE SimdPair load (const T* x, const T* y) noexcept { return { *x, *y }; }
    ORVANE_PAIR_INLINE void store (T* x, T* y) const noexcept
    {
        *y = b;
        *x = a;
    }
    static ORVANE_PAIR_INLINE SimdPair loadFrame (const T* p) noexcept { return { p[0], p[1] }; }
    ORVANE_PAIR_INLINE void storeFrame (T* p) const noexcept
    {
        p[0] = a;
        p[1] = b;
    }
    ORVANE_PAIR_INLINE T lane0() const noexcept { return a; }
    ORVANE_PAIR_INLINE T lane1() const noexcept { return b; }

    ORVANE_PAIR_INLINE SimdPair<double> toDouble() const noexcept { return { static_cast<double> (a), static_cast<double> (b) }; }
    static ORVANE_PAIR_INLINE SimdPair fromDouble (SimdPair<double> d) noexcept { return { static_cast<T> (d.a), static_cast<T> (d.b) }; }

    friend ORVANE_PAIR_INLINE SimdPair operator+ (SimdPair x, SimdPair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend ORVANE_PAIR_INLINE SimdPair operator- (SimdPair x, SimdPair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend ORVANE_PAIR_INLINE SimdPair operator* (SimdPair x, SimdPair y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend ORVANE_PAIR_INLINE SimdPair operator/ (SimdPair x, SimdPair y) noexcept { return { x.a / y.a, x.b / y.b }; }

    static ORVANE_PAIR_INLINE SimdPair min (SimdPair x, SimdPair y) noexcept { return { x.a < y.a ? x.a : y.a, x.b < y.b ? x.b : y.b }; }
    static ORVANE_PAIR_INLINE SimdPair max (SimdPair x, SimdPair y) noexcept { return { x.a > y.a ? x.a : y.a, x.b > y.b ? x.b : y.b }; }
    static ORVANE_PAIR_INLINE SimdPair sqrt (SimdPair x) noexcept { return { std::sqrt (x.a), std::sqrt (x.b) }; }
    static ORVANE_PAIR_INLINE SimdPair abs (SimdPair x) noexcept { return { std::abs (x.a), std::abs (x.b) }; }

    // Masks are kept as 1 and 0: select() only tests them for non-zero.
    static ORVANE_PAIR_INLINE SimdPair greaterThan (SimdPair x, SimdPair y) noexcept
    {
        return { x.a > y.a ? T (1) : T (0), x.b > y.b ? T (1) : T (0) };
    }

    static ORVANE_PAIR_INLINE SimdPair select (SimdPair m, SimdPair t, SimdPair f) noexcept
    {
        return { m.a != T (0) ? t.a : f.a, m.b != T (0) ? t.b : f.b };
    }

    static ORVANE_PAIR_INLINE bool anyTrue (SimdPair m) noexcept { return m.a != T (0) || m.b != T (0); }
    static ORVANE_PAIR_INLINE bool allTrue (SimdPair m) noexcept { return m.a != T (0) && m.b != T (0); }

    static ORVANE_PAIR_INLINE SimdPair copySign (SimdPair x, SimdPair s) noexcept { return { std::copysign (x.a, s.a), std::copysign (x.b, s.b) }; }
    static ORVANE_PAIR_INLINE SimdPair roundToInteger (SimdPair x) noexcept { return { std::nearbyint (x.a), std::nearbyint (x.b) }; }
    static ORVANE_PAIR_INLINE SimdPair exp2OfInteger (SimdPair n) noexcept
    {
        return { std::ldexp (T (1), static_cast<int> (n.a)), std::ldexp (T (1), static_cast<int> (n.b)) };
    }

    static ORVANE_PAIR_INLINE SimdPair exponentOf (SimdPair x) noexcept
    {
        int ea = 0, eb = 0;
        std::frexp (x.a, &ea);
        std::frexp (x.b, &eb);
        return { T (ea - 1), T (eb - 1) };
    }

    static ORVANE_PAIR_INLINE SimdPair mantissaOf (SimdPair x) noexcept
    {
        int e = 0;
        return { T (2) * std::frexp (x.a, &e), T (2) * std::frexp (x.b, &e) };
    }
};

#endif
