#pragma once

#include "dsp/SimdPair.h"

/**
    Four values processed as one.

    SimdQuad<double> holds two consecutive samples of both channels of a stereo stage
    (left, right, next left, next right), for the work that does not depend on the
    sample before: the compressor's curve and the saturator's tanh. Its lanes are one
    compiler vector: two SSE2 registers in ordinary code, one AVX register inside a
    function compiled for AVX2 (see WideVectors).

    SimdQuad<float> holds the two channels of two filter paths side by side, for the
    oversampler's allpass sections, in one SSE2 register.

    The operations are those of every vector type (see SimdLanes), plus the halves as
    pairs: low, high, withLow, and twice (one stereo frame in both halves).
*/
#if ORVANE_SIMD_X86

template <typename T>
struct SimdQuad;

template <>
struct SimdQuad<double>
{
    typedef double Lanes __attribute__ ((vector_size (32)));
    typedef int64_t Bits __attribute__ ((vector_size (32)));

    Lanes v;

    /** Number of lanes. */
    static constexpr int size = 4;

    /** Every lane set to x. */
    static ORVANE_SIMD_INLINE SimdQuad broadcast (double x) noexcept { return { Lanes { x, x, x, x } }; }

    /** Lanes 0 to 3 from p[0] to p[3]; p need not be aligned. */
    static ORVANE_SIMD_INLINE SimdQuad loadFrame (const double* p) noexcept
    {
        SimdQuad q;
        std::memcpy (&q.v, p, sizeof (q.v));
        return q;
    }

    /** Lanes 0 to 3 to p[0] to p[3]; p need not be aligned. */
    ORVANE_SIMD_INLINE void storeFrame (double* p) const noexcept { std::memcpy (p, &v, sizeof (v)); }

    /** Lane i, 0 .. 3. */
    ORVANE_SIMD_INLINE double lane (int i) const noexcept { return v[i]; }

    friend ORVANE_SIMD_INLINE SimdQuad operator+ (SimdQuad a, SimdQuad b) noexcept { return { a.v + b.v }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator- (SimdQuad a, SimdQuad b) noexcept { return { a.v - b.v }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator* (SimdQuad a, SimdQuad b) noexcept { return { a.v * b.v }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator/ (SimdQuad a, SimdQuad b) noexcept { return { a.v / b.v }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_SIMD_INLINE SimdQuad greaterThan (SimdQuad a, SimdQuad b) noexcept { return fromBits (a.v > b.v); }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_SIMD_INLINE SimdQuad select (SimdQuad mask, SimdQuad ifTrue, SimdQuad ifFalse) noexcept
    {
        const auto m = bits (mask);
        return fromBits ((m & bits (ifTrue)) | (~m & bits (ifFalse)));
    }

    /** Lane-wise minimum and maximum (the second operand when either is NaN), as SSE2's. */
    static ORVANE_SIMD_INLINE SimdQuad min (SimdQuad a, SimdQuad b) noexcept { return select (greaterThan (b, a), a, b); }
    static ORVANE_SIMD_INLINE SimdQuad max (SimdQuad a, SimdQuad b) noexcept { return select (greaterThan (a, b), a, b); }

    /** Lane-wise |a|. */
    static ORVANE_SIMD_INLINE SimdQuad abs (SimdQuad a) noexcept { return fromBits (bits (a) & ~signBits()); }

    /** Lane-wise a with the sign of s. */
    static ORVANE_SIMD_INLINE SimdQuad copySign (SimdQuad a, SimdQuad s) noexcept
    {
        return fromBits ((bits (a) & ~signBits()) | (bits (s) & signBits()));
    }

    /** Lane-wise round to the nearest integer (ties to even), for |a| < 2^51. */
    static ORVANE_SIMD_INLINE SimdQuad roundToInteger (SimdQuad a) noexcept
    {
        const auto shifter = broadcast (SimdLanes::shifter);
        return (a + shifter) - shifter;
    }

    /** Lane-wise 2^n for integer-valued n in -1022 .. 1023, exact. */
    static ORVANE_SIMD_INLINE SimdQuad exp2OfInteger (SimdQuad n) noexcept
    {
        // n + 1.5 * 2^52 holds n in its low mantissa bits; adding the exponent bias
        // and moving the result into the exponent field gives the power of two.
        constexpr auto bias = SimdLanes::exponentBias;
        const auto biased = bits (n + broadcast (SimdLanes::shifter)) + Bits { bias, bias, bias, bias };
        return fromBits (biased << SimdLanes::mantissaBits);
    }

    /** For positive, normal, finite lanes: the exponent e of x = 2^e m, 1 <= m < 2. */
    static ORVANE_SIMD_INLINE SimdQuad exponentOf (SimdQuad x) noexcept
    {
        // The biased exponent, moved into the mantissa of 2^52 and read back as a double.
        const auto magic = broadcast (SimdLanes::twoTo52);
        const auto biased = fromBits ((bits (x) >> SimdLanes::mantissaBits) | bits (magic)) - magic;
        return biased - broadcast (static_cast<double> (SimdLanes::exponentBias));
    }

    /** For positive, normal, finite lanes: the m of x = 2^e m, 1 <= m < 2. */
    static ORVANE_SIMD_INLINE SimdQuad mantissaOf (SimdQuad x) noexcept
    {
        constexpr auto mask = SimdLanes::mantissaMask;
        return fromBits ((bits (x) & Bits { mask, mask, mask, mask }) | bits (broadcast (1.0)));
    }

    /** Lane-wise square root. */
    static ORVANE_SIMD_INLINE SimdQuad sqrt (SimdQuad x) noexcept
    {
        // SSE2's square root on each half, correctly rounded like std::sqrt.
        const auto low = _mm_sqrt_pd (__m128d { x.v[0], x.v[1] });
        const auto high = _mm_sqrt_pd (__m128d { x.v[2], x.v[3] });
        return { Lanes { low[0], low[1], high[0], high[1] } };
    }

    /** Whether any lane, or every lane, of a comparison's mask is set. */
    static ORVANE_SIMD_INLINE bool anyTrue (SimdQuad mask) noexcept
    {
        const auto m = bits (mask);
        return (m[0] | m[1] | m[2] | m[3]) != 0;
    }
    static ORVANE_SIMD_INLINE bool allTrue (SimdQuad mask) noexcept
    {
        const auto m = bits (mask);
        return (m[0] & m[1] & m[2] & m[3]) != 0;
    }

    /** Lanes 0 and 1, and lanes 2 and 3, as pairs. */
    ORVANE_SIMD_INLINE SimdPair<double> low() const noexcept { return { __m128d { v[0], v[1] } }; }
    ORVANE_SIMD_INLINE SimdPair<double> high() const noexcept { return { __m128d { v[2], v[3] } }; }

private:
    static ORVANE_SIMD_INLINE Bits bits (SimdQuad a) noexcept { return (Bits) a.v; }
    static ORVANE_SIMD_INLINE SimdQuad fromBits (Bits b) noexcept { return { (Lanes) b }; }
    static ORVANE_SIMD_INLINE Bits signBits() noexcept { return Bits { INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN }; }
};

template <>
struct SimdQuad<float>
{
    __m128 v;

    /** Number of lanes. */
    static constexpr int size = 4;

    /** Every lane set to x. */
    static ORVANE_SIMD_INLINE SimdQuad broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    /** Lanes 0 to 3 from p[0] to p[3]; p need not be aligned. */
    static ORVANE_SIMD_INLINE SimdQuad loadFrame (const float* p) noexcept { return { _mm_loadu_ps (p) }; }

    /** Lanes 0 to 3 to p[0] to p[3]; p need not be aligned. */
    ORVANE_SIMD_INLINE void storeFrame (float* p) const noexcept { _mm_storeu_ps (p, v); }

    /** Lane i, 0 .. 3. */
    ORVANE_SIMD_INLINE float lane (int i) const noexcept
    {
        float lanes[4];
        _mm_storeu_ps (lanes, v);
        return lanes[i];
    }

    /** One stereo frame (p[0], p[1]) in both halves. */
    static ORVANE_SIMD_INLINE SimdQuad twice (const float* frame) noexcept
    {
        const auto pair = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frame)));
        return { _mm_movelh_ps (pair, pair) };
    }

    /** The frame (*a, *b) in both halves. */
    static ORVANE_SIMD_INLINE SimdQuad twice (const float* a, const float* b) noexcept
    {
        const auto pair = _mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b));
        return { _mm_movelh_ps (pair, pair) };
    }

    /** Lanes 0 and 1, and lanes 2 and 3, as pairs. */
    ORVANE_SIMD_INLINE SimdPair<float> low() const noexcept { return { v }; }
    ORVANE_SIMD_INLINE SimdPair<float> high() const noexcept { return { _mm_movehl_ps (v, v) }; }

    /** Lanes 0 and 1 replaced by a pair. */
    ORVANE_SIMD_INLINE SimdQuad withLow (SimdPair<float> p) const noexcept { return { _mm_shuffle_ps (p.v, v, _MM_SHUFFLE (3, 2, 1, 0)) }; }

    friend ORVANE_SIMD_INLINE SimdQuad operator+ (SimdQuad a, SimdQuad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator- (SimdQuad a, SimdQuad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator* (SimdQuad a, SimdQuad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend ORVANE_SIMD_INLINE SimdQuad operator/ (SimdQuad a, SimdQuad b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** Lane-wise minimum and maximum (the second operand when either is NaN). */
    static ORVANE_SIMD_INLINE SimdQuad min (SimdQuad a, SimdQuad b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static ORVANE_SIMD_INLINE SimdQuad max (SimdQuad a, SimdQuad b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** Lane-wise square root. */
    static ORVANE_SIMD_INLINE SimdQuad sqrt (SimdQuad a) noexcept { return { _mm_sqrt_ps (a.v) }; }

    /** Lane-wise |a|. */
    static ORVANE_SIMD_INLINE SimdQuad abs (SimdQuad a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** Lane-wise a with the sign of s. */
    static ORVANE_SIMD_INLINE SimdQuad copySign (SimdQuad a, SimdQuad s) noexcept
    {
        const auto sign = _mm_set1_ps (-0.0f);
        return { _mm_or_ps (_mm_andnot_ps (sign, a.v), _mm_and_ps (sign, s.v)) };
    }

    /** All bits set in the lanes where a > b. */
    static ORVANE_SIMD_INLINE SimdQuad greaterThan (SimdQuad a, SimdQuad b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_SIMD_INLINE SimdQuad select (SimdQuad mask, SimdQuad ifTrue, SimdQuad ifFalse) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, ifTrue.v), _mm_andnot_ps (mask.v, ifFalse.v)) };
    }

    /** Whether any lane, or every lane, of a comparison's mask is set. */
    static ORVANE_SIMD_INLINE bool anyTrue (SimdQuad mask) noexcept { return _mm_movemask_ps (mask.v) != 0; }
    static ORVANE_SIMD_INLINE bool allTrue (SimdQuad mask) noexcept { return _mm_movemask_ps (mask.v) == 15; }
};

#else

template <typename T>
using SimdQuad = SimdLanes::Portable<T, 4>;

#endif
