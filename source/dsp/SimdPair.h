#pragma once

#include "dsp/SimdLanes.h"

/**
    Two values processed as one: the left and right channel of a stereo stage, in
    the lanes of one SSE2 register where the processor has them (every x86-64 one),
    and as two plain values elsewhere. Lane 0 is the left channel, lane 1 the right.

    The operations are those of every vector type (see SimdLanes), plus make, load and
    store from two channels, lane0, lane1 and the float/double conversion.
    SimdPair<float> keeps its two floats in the low half of a four-lane register
    (what the upper half holds is never read); SimdPair<double> fills a two-lane
    register.
*/
#if ORVANE_SIMD_X86

template <typename T>
struct SimdPair;

template <>
struct SimdPair<double>
{
    __m128d v;

    /** Number of lanes. */
    static constexpr int size = 2;

    /** Both lanes set to x. */
    static ORVANE_SIMD_INLINE SimdPair broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }

    /** Lane 0 = a, lane 1 = b. */
    static ORVANE_SIMD_INLINE SimdPair make (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }

    /** Lane 0 = *a, lane 1 = *b. */
    static ORVANE_SIMD_INLINE SimdPair load (const double* a, const double* b) noexcept { return make (*a, *b); }

    /** Lane 1 to *b, then lane 0 to *a: when a and b are the same address, lane 0 stays. */
    ORVANE_SIMD_INLINE void store (double* a, double* b) const noexcept
    {
        _mm_store_sd (b, _mm_unpackhi_pd (v, v));
        _mm_store_sd (a, v);
    }

    /** Lane 0 = p[0], lane 1 = p[1]; p need not be aligned. */
    static ORVANE_SIMD_INLINE SimdPair loadFrame (const double* p) noexcept { return { _mm_loadu_pd (p) }; }

    /** p[0] = lane 0, p[1] = lane 1; p need not be aligned. */
    ORVANE_SIMD_INLINE void storeFrame (double* p) const noexcept { _mm_storeu_pd (p, v); }

    /** The left lane. */
    ORVANE_SIMD_INLINE double lane0() const noexcept { return _mm_cvtsd_f64 (v); }

    /** The right lane. */
    ORVANE_SIMD_INLINE double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    /** Lane i, 0 or 1. */
    ORVANE_SIMD_INLINE double lane (int i) const noexcept { return i == 0 ? lane0() : lane1(); }

    friend ORVANE_SIMD_INLINE SimdPair operator+ (SimdPair a, SimdPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator- (SimdPair a, SimdPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator* (SimdPair a, SimdPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator/ (SimdPair a, SimdPair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    /** Lane-wise minimum and maximum (the second operand when either is NaN). */
    static ORVANE_SIMD_INLINE SimdPair min (SimdPair a, SimdPair b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    static ORVANE_SIMD_INLINE SimdPair max (SimdPair a, SimdPair b) noexcept { return { _mm_max_pd (a.v, b.v) }; }

    /** Lane-wise square root. */
    static ORVANE_SIMD_INLINE SimdPair sqrt (SimdPair a) noexcept { return { _mm_sqrt_pd (a.v) }; }

    /** Lane-wise |a|. */
    static ORVANE_SIMD_INLINE SimdPair abs (SimdPair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_SIMD_INLINE SimdPair greaterThan (SimdPair a, SimdPair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_SIMD_INLINE SimdPair select (SimdPair mask, SimdPair ifTrue, SimdPair ifFalse) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, ifTrue.v), _mm_andnot_pd (mask.v, ifFalse.v)) };
    }

    /** Whether any lane, or both lanes, of a comparison's mask are set. */
    static ORVANE_SIMD_INLINE bool anyTrue (SimdPair mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
    static ORVANE_SIMD_INLINE bool allTrue (SimdPair mask) noexcept { return _mm_movemask_pd (mask.v) == 3; }

    /** Lane-wise a with the sign of s. */
    static ORVANE_SIMD_INLINE SimdPair copySign (SimdPair a, SimdPair s) noexcept
    {
        const auto sign = _mm_set1_pd (-0.0);
        return { _mm_or_pd (_mm_andnot_pd (sign, a.v), _mm_and_pd (sign, s.v)) };
    }

    /** Lane-wise round to the nearest integer (ties to even), for |a| < 2^51. */
    static ORVANE_SIMD_INLINE SimdPair roundToInteger (SimdPair a) noexcept
    {
        const auto shifter = _mm_set1_pd (SimdLanes::shifter);
        return { _mm_sub_pd (_mm_add_pd (a.v, shifter), shifter) };
    }

    /** Lane-wise 2^n for integer-valued n in -1022 .. 1023, exact. */
    static ORVANE_SIMD_INLINE SimdPair exp2OfInteger (SimdPair n) noexcept
    {
        // n + 1.5 * 2^52 holds n in its low mantissa bits; adding the exponent bias
        // and moving the result into the exponent field gives the power of two.
        const auto bits = _mm_castpd_si128 (_mm_add_pd (n.v, _mm_set1_pd (SimdLanes::shifter)));
        const auto biased = _mm_add_epi64 (bits, _mm_set1_epi64x (SimdLanes::exponentBias));
        return { _mm_castsi128_pd (_mm_slli_epi64 (biased, SimdLanes::mantissaBits)) };
    }

    /** For positive, normal, finite lanes: the exponent e of x = 2^e m, 1 <= m < 2. */
    static ORVANE_SIMD_INLINE SimdPair exponentOf (SimdPair x) noexcept
    {
        // The biased exponent, moved into the mantissa of 2^52 and read back as a double.
        const auto exponentBits = _mm_srli_epi64 (_mm_castpd_si128 (x.v), SimdLanes::mantissaBits);
        const auto magic = _mm_set1_pd (SimdLanes::twoTo52);
        const auto biased = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (exponentBits, _mm_castpd_si128 (magic))), magic);
        return { _mm_sub_pd (biased, _mm_set1_pd (static_cast<double> (SimdLanes::exponentBias))) };
    }

    /** For positive, normal, finite lanes: the m of x = 2^e m, 1 <= m < 2. */
    static ORVANE_SIMD_INLINE SimdPair mantissaOf (SimdPair x) noexcept
    {
        const auto mantissaMask = _mm_set1_epi64x (SimdLanes::mantissaMask);
        const auto oneBits = _mm_castpd_si128 (_mm_set1_pd (1.0));
        return { _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (_mm_castpd_si128 (x.v), mantissaMask), oneBits)) };
    }
};

template <>
struct SimdPair<float>
{
    __m128 v;

    /** Number of lanes. */
    static constexpr int size = 2;

    /** Both lanes set to x. */
    static ORVANE_SIMD_INLINE SimdPair broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    /** Lane 0 = a, lane 1 = b. */
    static ORVANE_SIMD_INLINE SimdPair make (float a, float b) noexcept { return { _mm_setr_ps (a, b, 0.0f, 0.0f) }; }

    /** Lane 0 = *a, lane 1 = *b. */
    static ORVANE_SIMD_INLINE SimdPair load (const float* a, const float* b) noexcept
    {
        return { _mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)) };
    }

    /** Lane 1 to *b, then lane 0 to *a: when a and b are the same address, lane 0 stays. */
    ORVANE_SIMD_INLINE void store (float* a, float* b) const noexcept
    {
        _mm_store_ss (b, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, v);
    }

    /** Lane 0 = p[0], lane 1 = p[1]: one interleaved stereo frame; p aligned as a double. */
    static ORVANE_SIMD_INLINE SimdPair loadFrame (const float* p) noexcept
    {
        return { _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))) };
    }

    /** Lane 0 to p[0], lane 1 to p[1]; p aligned as a double. */
    ORVANE_SIMD_INLINE void storeFrame (float* p) const noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

    /** The left lane. */
    ORVANE_SIMD_INLINE float lane0() const noexcept { return _mm_cvtss_f32 (v); }

    /** The right lane. */
    ORVANE_SIMD_INLINE float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    /** Lane i, 0 or 1. */
    ORVANE_SIMD_INLINE float lane (int i) const noexcept { return i == 0 ? lane0() : lane1(); }

    /** Both lanes widened to double. */
    ORVANE_SIMD_INLINE SimdPair<double> toDouble() const noexcept { return { _mm_cvtps_pd (v) }; }

    /** Both lanes of a double pair rounded to float. */
    static ORVANE_SIMD_INLINE SimdPair fromDouble (SimdPair<double> d) noexcept { return { _mm_cvtpd_ps (d.v) }; }

    friend ORVANE_SIMD_INLINE SimdPair operator+ (SimdPair a, SimdPair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator- (SimdPair a, SimdPair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator* (SimdPair a, SimdPair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdPair operator/ (SimdPair a, SimdPair b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** Lane-wise minimum and maximum (the second operand when either is NaN). */
    static ORVANE_SIMD_INLINE SimdPair min (SimdPair a, SimdPair b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static ORVANE_SIMD_INLINE SimdPair max (SimdPair a, SimdPair b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** Lane-wise square root. */
    static ORVANE_SIMD_INLINE SimdPair sqrt (SimdPair a) noexcept { return { _mm_sqrt_ps (a.v) }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_SIMD_INLINE SimdPair greaterThan (SimdPair a, SimdPair b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_SIMD_INLINE SimdPair select (SimdPair mask, SimdPair ifTrue, SimdPair ifFalse) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, ifTrue.v), _mm_andnot_ps (mask.v, ifFalse.v)) };
    }

    /** Lane-wise |a|. */
    static ORVANE_SIMD_INLINE SimdPair abs (SimdPair a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** Lane-wise a with the sign of s. */
    static ORVANE_SIMD_INLINE SimdPair copySign (SimdPair a, SimdPair s) noexcept
    {
        const auto sign = _mm_set1_ps (-0.0f);
        return { _mm_or_ps (_mm_andnot_ps (sign, a.v), _mm_and_ps (sign, s.v)) };
    }

    /** Whether any lane, or both lanes, of a comparison's mask are set (the upper
        half of the register is not a lane). */
    static ORVANE_SIMD_INLINE bool anyTrue (SimdPair mask) noexcept { return (_mm_movemask_ps (mask.v) & 3) != 0; }
    static ORVANE_SIMD_INLINE bool allTrue (SimdPair mask) noexcept { return (_mm_movemask_ps (mask.v) & 3) == 3; }
};

#else

template <typename T>
using SimdPair = SimdLanes::Portable<T, 2>;

#endif
