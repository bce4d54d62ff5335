#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>

// The vector types (SimdPair, SimdQuad) use SSE2 registers and GCC's vector
// extensions on x86 with GCC or Clang, and SimdLanes::Portable everywhere else.
// Defining ORVANE_SIMD_PORTABLE as 1 selects the portable lanes on x86 too, so that
// a test can check them there.
#ifndef ORVANE_SIMD_PORTABLE
 #define ORVANE_SIMD_PORTABLE 0
#endif

#if ! ORVANE_SIMD_PORTABLE && defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
 #define ORVANE_SIMD_X86 1
 #include <emmintrin.h>
#else
 #define ORVANE_SIMD_X86 0
#endif

#if defined(__GNUC__)
// Forced inline, so that the operations take on the instruction set of the function
// that uses them (see WideVectors).
 #define ORVANE_SIMD_INLINE inline __attribute__ ((always_inline))
#else
 #define ORVANE_SIMD_INLINE inline
#endif

/**
    What the vector types of the signal path have in common: the layout of a double
    that their bit-level operations rely on, and the portable lanes they are made of
    where there are no SSE2 registers.

    Every vector type (SimdPair<float>, SimdPair<double>, SimdQuad<float>,
    SimdQuad<double>) offers the same operations, each the IEEE operation of its scalar
    type on every lane, so that code written for one lane width gives bit for bit the
    numbers of the same code written for another:
    - broadcast, loadFrame, storeFrame, lane (i), size;
    - + - * /, min and max (the second operand when either is NaN, as SSE2's), sqrt,
      abs, copySign;
    - greaterThan (a mask), select, anyTrue, allTrue;
    - for doubles also roundToInteger, exp2OfInteger, exponentOf and mantissaOf, the
      bit-level steps of FastMath.
    Pairs add what a stereo frame needs (make, load and store from two channels, lane0,
    lane1, the float/double conversion); quads add their halves (low, high, withLow,
    twice).
*/
struct SimdLanes
{
    /** 1.5 * 2^52: adding and subtracting it rounds a double to an integer. */
    static constexpr double shifter = 6755399441055744.0;

    /** 2^52: a double whose last mantissa bit is worth 1. */
    static constexpr double twoTo52 = 4503599627370496.0;

    /** The bias of a double's exponent field. */
    static constexpr int64_t exponentBias = 1023;

    /** The width of a double's mantissa field. */
    static constexpr int mantissaBits = 52;

    /** A double's mantissa field. */
    static constexpr int64_t mantissaMask = (int64_t (1) << mantissaBits) - 1;

    /**
        N plain values with the operations of the vector types, for processors without
        SSE2. Masks are kept as 1 and 0: select() only tests them for non-zero.
    */
    template <typename T, int N>
    struct Portable
    {
        T x[static_cast<size_t> (N)];

        /** Number of lanes. */
        static constexpr int size = N;

        static Portable broadcast (T v) noexcept
        {
            return generate ([v] (int) { return v; });
        }

        static Portable loadFrame (const T* p) noexcept
        {
            return generate ([p] (int i) { return p[i]; });
        }

        void storeFrame (T* p) const noexcept { std::memcpy (p, x, sizeof (x)); }

        T lane (int i) const noexcept { return x[i]; }

        // A pair's stereo frame.
        static Portable make (T a, T b) noexcept { return { { a, b } }; }
        static Portable load (const T* a, const T* b) noexcept { return { { *a, *b } }; }
        void store (T* a, T* b) const noexcept
        {
            *b = x[1];
            *a = x[0];
        }
        T lane0() const noexcept { return x[0]; }
        T lane1() const noexcept { return x[1]; }

        Portable<double, N> toDouble() const noexcept
        {
            return Portable<double, N>::generate ([this] (int i) { return static_cast<double> (x[i]); });
        }

        static Portable fromDouble (Portable<double, N> d) noexcept
        {
            return generate ([&d] (int i) { return static_cast<T> (d.x[i]); });
        }

        // A quad's halves.
        Portable<T, 2> low() const noexcept { return { { x[0], x[1] } }; }
        Portable<T, 2> high() const noexcept { return { { x[2], x[3] } }; }
        Portable withLow (Portable<T, 2> p) const noexcept { return { { p.x[0], p.x[1], x[2], x[3] } }; }
        static Portable twice (const T* frame) noexcept { return { { frame[0], frame[1], frame[0], frame[1] } }; }
        static Portable twice (const T* a, const T* b) noexcept { return { { *a, *b, *a, *b } }; }

        friend Portable operator+ (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] + b.x[i]; });
        }
        friend Portable operator- (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] - b.x[i]; });
        }
        friend Portable operator* (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] * b.x[i]; });
        }
        friend Portable operator/ (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] / b.x[i]; });
        }

        static Portable min (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] < b.x[i] ? a.x[i] : b.x[i]; });
        }
        static Portable max (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] > b.x[i] ? a.x[i] : b.x[i]; });
        }
        static Portable sqrt (Portable a) noexcept
        {
            return generate ([&] (int i) { return std::sqrt (a.x[i]); });
        }
        static Portable abs (Portable a) noexcept
        {
            return generate ([&] (int i) { return std::abs (a.x[i]); });
        }
        static Portable copySign (Portable a, Portable s) noexcept
        {
            return generate ([&] (int i) { return std::copysign (a.x[i], s.x[i]); });
        }

        static Portable greaterThan (Portable a, Portable b) noexcept
        {
            return generate ([&] (int i) { return a.x[i] > b.x[i] ? T (1) : T (0); });
        }
        static Portable select (Portable m, Portable t, Portable f) noexcept
        {
            return generate ([&] (int i) { return m.x[i] != T (0) ? t.x[i] : f.x[i]; });
        }
        static bool anyTrue (Portable m) noexcept
        {
            for (int i = 0; i < N; ++i)
                if (m.x[i] != T (0))
                    return true;
            return false;
        }
        static bool allTrue (Portable m) noexcept
        {
            for (int i = 0; i < N; ++i)
                if (m.x[i] == T (0))
                    return false;
            return true;
        }

        // The bit-level steps, for doubles.
        static Portable roundToInteger (Portable a) noexcept
        {
            return generate ([&] (int i) { return std::nearbyint (a.x[i]); });
        }
        static Portable exp2OfInteger (Portable n) noexcept
        {
            return generate ([&] (int i) { return std::ldexp (T (1), static_cast<int> (n.x[i])); });
        }
        static Portable exponentOf (Portable a) noexcept
        {
            return generate ([&] (int i) {
                int e = 0;
                std::frexp (a.x[i], &e);
                return static_cast<T> (e - 1);
            });
        }
        static Portable mantissaOf (Portable a) noexcept
        {
            return generate ([&] (int i) {
                int e = 0;
                return T (2) * std::frexp (a.x[i], &e);
            });
        }

        template <typename F>
        static Portable generate (F f) noexcept
        {
            Portable r;
            for (int i = 0; i < N; ++i)
                r.x[i] = f (i);
            return r;
        }
    };

    SimdLanes() = delete;
};
