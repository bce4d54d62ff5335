#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef ORVANE_SIMD_QUAD_VECTOR
 #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  #define ORVANE_SIMD_QUAD_VECTOR 1
 #else
  #define ORVANE_SIMD_QUAD_VECTOR 0
 #endif
#endif

#if ORVANE_SIMD_QUAD_VECTOR
 #include <emmintrin.h>

// Forced inline, so that the operations take on the instruction set of the function
// that uses them (see WideVectors).
 #define ORVANE_QUAD_INLINE inline __attribute__ ((always_inline))
#else
 #define ORVANE_QUAD_INLINE inline
#endif

/**
    Four doubles processed as one: two consecutive samples of both channels of a stereo
    stage (left, right, next left, next right), for the work that does not depend on
    the sample before.

    It has the interface of SimdPair<double>, and each operation is the IEEE operation
    on each lane, so code written with quads gives bit for bit the numbers of the same
    code written with pairs. With GCC or Clang on x86 the lanes are one compiler vector:
    two SSE2 registers in ordinary code, one AVX register inside a function compiled
    for AVX2 (WideVectors). Elsewhere they are four plain doubles.
*/
struct SimdQuad
{
#if ORVANE_SIMD_QUAD_VECTOR
    typedef double Lanes __attribute__ ((vector_size (32)));
    typedef int64_t Bits __attribute__ ((vector_size (32)));

    Lanes v;

    static ORVANE_QUAD_INLINE SimdQuad broadcast (double x) noexcept { return { Lanes { x, x, x, x } }; }

    /** Lanes 0 to 3 from p[0] to p[3]; p need not be aligned. */
    static ORVANE_QUAD_INLINE SimdQuad loadFrame (const double* p) noexcept
    {
        SimdQuad q;
        std::memcpy (&q.v, p, sizeof (q.v));
        return q;
    }

    /** Lanes 0 to 3 to p[0] to p[3]; p need not be aligned. */
    ORVANE_QUAD_INLINE void storeFrame (double* p) const noexcept { std::memcpy (p, &v, sizeof (v)); }

    ORVANE_QUAD_INLINE double lane (int i) const noexcept { return v[i]; }

    friend ORVANE_QUAD_INLINE SimdQuad operator+ (SimdQuad a, SimdQuad b) noexcept { return { a.v + b.v }; }
    friend ORVANE_QUAD_INLINE SimdQuad operator- (SimdQuad a, SimdQuad b) noexcept { return { a.v - b.v }; }
    friend ORVANE_QUAD_INLINE SimdQuad operator* (SimdQuad a, SimdQuad b) noexcept { return { a.v * b.v }; }
    friend ORVANE_QUAD_INLINE SimdQuad operator/ (SimdQuad a, SimdQuad b) noexcept { return { a.v / b.v }; }

    /** All bits set in the lanes where a > b. */
    static ORVANE_QUAD_INLINE SimdQuad greaterThan (SimdQuad a, SimdQuad b) noexcept { return fromBits (a.v > b.v); }

    /** Lane-wise mask ? ifTrue : ifFalse, for masks from the comparisons. */
    static ORVANE_QUAD_INLINE SimdQuad select (SimdQuad mask, SimdQuad ifTrue, SimdQuad ifFalse) noexcept
    {
        const auto m = bits (mask);
        return fromBits ((m & bits (ifTrue)) | (~m & bits (ifFalse)));
    }

    /** Lane-wise minimum and maximum (the second operand when either is NaN), as SSE2's. */
    static ORVANE_QUAD_INLINE SimdQuad min (SimdQuad a, SimdQuad b) noexcept { return select (greaterThan (b, a), a, b); }
    static ORVANE_QUAD_INLINE SimdQuad max (SimdQuad a, SimdQuad b) noexcept { return select (greaterThan (a, b), a, b); }

    /** Lane-wise |a|. */
    static ORVANE_QUAD_INLINE SimdQuad abs (SimdQuad a) noexcept { return fromBits (bits (a) & ~signBits()); }

    /** Lane-wise a with the sign of s. */
    static ORVANE_QUAD_INLINE SimdQuad copySign (SimdQuad a, SimdQuad s) noexcept
    {
        return fromBits ((bits (a) & ~signBits()) | (bits (s) & signBits()));
    }

    /** Lane-wise round to the nearest integer (ties to even), for |a| < 2^51. */
    static ORVANE_QUAD_INLINE SimdQuad roundToInteger (SimdQuad a) noexcept
    {
        const auto shifter = broadcast (shifterValue);
        return (a + shifter) - shifter;
    }

    /** Lane-wise 2^n for integer-valued n in -1022 .. 1023, exact. */
    static ORVANE_QUAD_INLINE SimdQuad exp2OfInteger (SimdQuad n) noexcept
    {
        // n + 1.5 * 2^52 holds n in its low mantissa bits; adding the exponent bias
        // and moving the result into the exponent field gives the power of two.
        const auto biased = bits (n + broadcast (shifterValue)) + Bits { exponentBias, exponentBias, exponentBias, exponentBias };
        return fromBits (biased << mantissaBits);
    }

    /** For positive, normal, finite lanes: the exponent e of x = 2^e m, 1 <= m < 2. */
    static ORVANE_QUAD_INLINE SimdQuad exponentOf (SimdQuad x) noexcept
    {
        // The biased exponent, moved into the mantissa of 2^52 and read back as a double.
        const auto magic = broadcast (twoTo52);
        const auto biased = fromBits ((bits (x) >> mantissaBits) | bits (magic)) - magic;
        return biased - broadcast (static_cast<double> (exponentBias));
    }

    /** For positive, normal, finite lanes: the m of x = 2^e m, 1 <= m < 2. */
    static ORVANE_QUAD_INLINE SimdQuad mantissaOf (SimdQuad x) noexcept
    {
        constexpr int64_t mantissaMask = (int64_t (1) << mantissaBits) - 1;
        return fromBits ((bits (x) & Bits { mantissaMask, mantissaMask, mantissaMask, mantissaMask }) | bits (broadcast (1.0)));
    }

    /** Lane-wise square root. */
    static ORVANE_QUAD_INLINE SimdQuad sqrt (SimdQuad x) noexcept
    {
        // SSE2's square root on each half, correctly rounded like std::sqrt.
        const auto low = _mm_sqrt_pd (__m128d { x.v[0], x.v[1] });
        const auto high = _mm_sqrt_pd (__m128d { x.v[2], x.v[3] });
        return { Lanes { low[0], low[1], high[0], high[1] } };
    }

    /** Whether any lane of a comparison's mask is set. */
    static ORVANE_QUAD_INLINE bool anyTrue (SimdQuad mask) noexcept
    {
        const auto m = bits (mask);
        return (m[0] | m[1] | m[2] | m[3]) != 0;
    }

private:
    static ORVANE_QUAD_INLINE Bits bits (SimdQuad a) noexcept { return (Bits) a.v; }
    static ORVANE_QUAD_INLINE SimdQuad fromBits (Bits b) noexcept { return { (Lanes) b }; }
    static ORVANE_QUAD_INLINE Bits signBits() noexcept { return Bits { INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN }; }
#else
    double v[4];

    static SimdQuad broadcast (double x) noexcept { return { { x, x, x, x } }; }
    static SimdQuad loadFrame (const double* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    void storeFrame (double* p) const noexcept { std::memcpy (p, v, sizeof (v)); }
    double lane (int i) const noexcept { return v[i]; }

    template <typename F>
    static SimdQuad map (SimdQuad a, SimdQuad b, F f) noexcept
    {
        return { { f (a.v[0], b.v[0]), f (a.v[1], b.v[1]), f (a.v[2], b.v[2]), f (a.v[3], b.v[3]) } };
    }

    friend SimdQuad operator+ (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x + y; });
    }
    friend SimdQuad operator- (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x - y; });
    }
    friend SimdQuad operator* (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x * y; });
    }
    friend SimdQuad operator/ (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x / y; });
    }

    // Masks are kept as 1 and 0: select() only tests them for non-zero.
    static SimdQuad greaterThan (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x > y ? 1.0 : 0.0; });
    }

    static SimdQuad select (SimdQuad m, SimdQuad t, SimdQuad f) noexcept
    {
        SimdQuad r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = m.v[i] != 0.0 ? t.v[i] : f.v[i];
        return r;
    }

    static SimdQuad min (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x < y ? x : y; });
    }
    static SimdQuad max (SimdQuad a, SimdQuad b) noexcept
    {
        return map (a, b, [] (double x, double y) { return x > y ? x : y; });
    }
    static SimdQuad abs (SimdQuad a) noexcept
    {
        return map (a, a, [] (double x, double) { return std::abs (x); });
    }
    static SimdQuad copySign (SimdQuad a, SimdQuad s) noexcept
    {
        return map (a, s, [] (double x, double y) { return std::copysign (x, y); });
    }
    static SimdQuad roundToInteger (SimdQuad a) noexcept
    {
        return map (a, a, [] (double x, double) { return std::nearbyint (x); });
    }
    static SimdQuad exp2OfInteger (SimdQuad n) noexcept
    {
        return map (n, n, [] (double x, double) { return std::ldexp (1.0, static_cast<int> (x)); });
    }
    static SimdQuad sqrt (SimdQuad a) noexcept
    {
        return map (a, a, [] (double x, double) { return std::sqrt (x); });
    }
    static bool anyTrue (SimdQuad m) noexcept { return m.v[0] != 0.0 || m.v[1] != 0.0 || m.v[2] != 0.0 || m.v[3] != 0.0; }

    static SimdQuad exponentOf (SimdQuad a) noexcept
    {
        return map (a, a, [] (double x, double) { int e = 0; std::frexp (x, &e); return static_cast<double> (e - 1); });
    }

    static SimdQuad mantissaOf (SimdQuad a) noexcept
    {
        return map (a, a, [] (double x, double) { int e = 0; return 2.0 * std::frexp (x, &e); });
    }
#endif

    /** 1.5 * 2^52: adding and subtracting it rounds a double to an integer. */
    static constexpr double shifterValue = 6755399441055744.0;
    static constexpr double twoTo52 = 4503599627370496.0;
    static constexpr int64_t exponentBias = 1023;
    static constexpr int mantissaBits = 52;
};
