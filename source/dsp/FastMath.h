#pragma once

#include "dsp/SimdQuad.h"

/**
    Exponential, logarithm and hyperbolic tangent for the audio thread, accurate to
    far better than float precision (relative errors below 1e-10) at a fraction of
    the standard library's cost, and for two channels at once where that helps.

    All three reduce their argument to a small interval and use a short series there:
    2^x = 2^n e^z with n the nearest integer to x and z = (x - n) ln 2, |z| <= ln 2 / 2,
    the Taylor series of e^z to the ninth power evaluated in Estrin's order (fewer dependent
    steps, which matters in feedback loops that wait for each result); log2 x from
    the exponent bits and 2 atanh((m - 1) / (m + 1)) for the mantissa m in
    [sqrt 1/2, sqrt 2).
*/
class FastMath
{
public:
    using DoublePair = SimdPair<double>;

    /** 2^x for each lane of a SimdPair<double> or SimdQuad<double>, |x| <= 0.5: the series alone,
        without the reduction. */
    template <typename P>
    static ORVANE_SIMD_INLINE P exp2Small (P f) noexcept
    {
        // 2^f = e^(f ln 2) = sum (f ln 2)^k / k!, k = 0 .. 9, with ln 2 folded into the
        // coefficients (one multiplication less on the way to the result).
        constexpr double c1 = ln2, c2 = c1 * ln2 / 2.0, c3 = c2 * ln2 / 3.0, c4 = c3 * ln2 / 4.0,
                         c5 = c4 * ln2 / 5.0, c6 = c5 * ln2 / 6.0, c7 = c6 * ln2 / 7.0, c8 = c7 * ln2 / 8.0,
                         c9 = c8 * ln2 / 9.0;
        const auto f2 = f * f;
        const auto f4 = f2 * f2;
        const auto f8 = f4 * f4;
        const auto t01 = P::broadcast (1.0) + f * P::broadcast (c1);
        const auto t23 = P::broadcast (c2) + f * P::broadcast (c3);
        const auto t45 = P::broadcast (c4) + f * P::broadcast (c5);
        const auto t67 = P::broadcast (c6) + f * P::broadcast (c7);
        const auto t89 = P::broadcast (c8) + f * P::broadcast (c9);
        return (t01 + f2 * t23) + f4 * (t45 + f2 * t67) + f8 * t89;
    }

    /** 2^x for each lane of a SimdPair<double> or SimdQuad<double>, |x| < 1000. */
    template <typename P>
    static ORVANE_SIMD_INLINE P exp2 (P x) noexcept
    {
        const auto n = P::roundToInteger (x);
        return exp2Small (x - n) * P::exp2OfInteger (n);
    }

    /** 2^x, the same arithmetic as a lane of the pair version. */
    static double exp2 (double x) noexcept { return exp2<DoublePair> (DoublePair::broadcast (x)).lane0(); }

    /** log2 x for a positive, normal, finite x, the same arithmetic as a lane of the pair version. */
    static double log2 (double x) noexcept { return log2<DoublePair> (DoublePair::broadcast (x)).lane0(); }

    /** log2 of each lane of a SimdPair<double> or SimdQuad<double>, for positive, normal, finite values. */
    template <typename P>
    static ORVANE_SIMD_INLINE P log2 (P x) noexcept
    {
        // x = 2^exponent m with m in [1, 2), then in [sqrt 1/2, sqrt 2).
        auto exponent = P::exponentOf (x);
        auto m = P::mantissaOf (x);
        const auto high = P::greaterThan (m, P::broadcast (sqrt2));
        m = P::select (high, m * P::broadcast (0.5), m);
        exponent = exponent + P::select (high, P::broadcast (1.0), P::broadcast (0.0));

        const auto one = P::broadcast (1.0);
        const auto u = (m - one) / (m + one);
        const auto u2 = u * u;
        const auto series = one + u2 * (P::broadcast (1.0 / 3.0) + u2 * (P::broadcast (1.0 / 5.0) + u2 * (P::broadcast (1.0 / 7.0) + u2 * (P::broadcast (1.0 / 9.0) + u2 * P::broadcast (1.0 / 11.0)))));
        return exponent + P::broadcast (twoOverLn2) * u * series;
    }

    /** tanh of each lane of a SimdPair<double> or SimdQuad<double>. Below |x| = 0.01, where
        (e - 1) / (e + 1) would lose digits, tanh's own series is used. */
    template <typename P>
    static ORVANE_SIMD_INLINE P tanh (P x) noexcept
    {
        // tanh(20) rounds to 1 in double; larger arguments would only overflow e.
        constexpr double largest = 20.0;
        constexpr double seriesLimit = 0.01;

        const auto a = P::min (P::abs (x), P::broadcast (largest));
        const auto one = P::broadcast (1.0);

        const auto e = exp2 (a * P::broadcast (twoOverLn2)); // e^(2a) = 2^(2a / ln 2)
        const auto large = (e - one) / (e + one);

        // tanh a = a - a^3 / 3 + 2 a^5 / 15 - ..., the next term below 1e-13 of a.
        const auto a2 = a * a;
        const auto small = a * (one - a2 * (P::broadcast (1.0 / 3.0) - a2 * P::broadcast (2.0 / 15.0)));

        const auto useSeries = P::greaterThan (P::broadcast (seriesLimit), a);
        return P::copySign (P::select (useSeries, small, large), x);
    }

    /** tanh of one value, the same arithmetic as a lane of the pair version. */
    static double tanh (double x) noexcept { return tanh<DoublePair> (DoublePair::broadcast (x)).lane0(); }

private:
    static constexpr double ln2 = 0.69314718055994531;
    static constexpr double twoOverLn2 = 2.8853900817779268; // 2 / ln 2
    static constexpr double sqrt2 = 1.4142135623730951;

    FastMath() = delete;
};
