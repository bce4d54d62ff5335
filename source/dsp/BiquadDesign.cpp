/*
 * Designs second-order filter coefficients (low shelf, high shelf, peak, high pass) from a sample
 * rate, frequency, Q and gain in dB, and measures a filter's magnitude at an angular frequency.
 * Each design gets its shared terms from termsOf, returns the identity filter when termsOf marks
 * it unity, and otherwise divides its six raw coefficients by a0 in normalise.
 */
#include "dsp/BiquadDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    // Below this linear gain (-300 dB) the square root is taken of this instead.
    constexpr double minimumLinearGain = 1.0e-15;

    struct Terms
    {
        // A is the square root of the linear gain, so the shelves and the peak split the gain
        // between numerator and denominator: +6 dB gives a gain of about 1.995 and A of about
        // 1.413.
        double A, cs, sn;
        bool unity;
    };

    // A, cos w and sin w of one filter, and whether it is the unity filter.
    Terms termsOf (double sampleRate, float frequency, float gainDb) noexcept
    {
        const auto gain = juce::Decibels::decibelsToGain (static_cast<double> (gainDb));
        const auto A = std::sqrt (std::max (gain, minimumLinearGain));
        const auto w = juce::MathConstants<double>::twoPi
                       * std::max (static_cast<double> (frequency), BiquadDesign::minimumFrequencyHz) / sampleRate;
        // The negated comparison also sets unity when w is NaN; at 48 kHz a frequency of 24000 Hz
        // gives w equal to pi, so the filter becomes the identity.
        const bool unity = ! (w < juce::MathConstants<double>::pi - BiquadDesign::nyquistGuardRadians);
        return { A, std::cos (w), std::sin (w), unity };
    }

    // Divides by a0 the way the framework's IIR::Coefficients does (multiplying by
    // 1 / a0), without its heap-allocated coefficient array.
    BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        // A zero a0 gives all-zero coefficients instead of a division by zero.
        const auto inv = a0 != 0.0 ? 1.0 / a0 : 0.0;
        return { b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv };
    }
}

BiquadCoefficients BiquadDesign::lowShelf (double fs, float frequency, float q, float gainDb) noexcept
{
    const auto t = termsOf (fs, frequency, gainDb);
    if (t.unity)
        return BiquadCoefficients::identity();

    const auto A = t.A, cs = t.cs;
    // Both shelves scale sin w by the square root of A over q.
    const auto beta = t.sn * std::sqrt (A) / static_cast<double> (q);

    return normalise (A * ((A + 1.0) - (A - 1.0) * cs + beta),
                      2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
                      A * ((A + 1.0) - (A - 1.0) * cs - beta),
                      (A + 1.0) + (A - 1.0) * cs + beta,
                      -2.0 * ((A - 1.0) + (A + 1.0) * cs),
                      (A + 1.0) + (A - 1.0) * cs - beta);
}

BiquadCoefficients BiquadDesign::highShelf (double fs, float frequency, float q, float gainDb) noexcept
{
    const auto t = termsOf (fs, frequency, gainDb);
    if (t.unity)
        return BiquadCoefficients::identity();

    const auto A = t.A, cs = t.cs;
    const auto beta = t.sn * std::sqrt (A) / static_cast<double> (q);

    return normalise (A * ((A + 1.0) + (A - 1.0) * cs + beta),
                      -2.0 * A * ((A - 1.0) + (A + 1.0) * cs),
                      A * ((A + 1.0) + (A - 1.0) * cs - beta),
                      (A + 1.0) - (A - 1.0) * cs + beta,
                      2.0 * ((A - 1.0) - (A + 1.0) * cs),
                      (A + 1.0) - (A - 1.0) * cs - beta);
}

BiquadCoefficients BiquadDesign::peak (double fs, float frequency, float q, float gainDb) noexcept
{
    const auto t = termsOf (fs, frequency, gainDb);
    if (t.unity)
        return BiquadCoefficients::identity();

    const auto A = t.A, cs = t.cs;
    // At 0 dB A is 1, so alpha * A equals alpha / A, numerator equals denominator and the peak is
    // flat.
    const auto alpha = t.sn / (2.0 * static_cast<double> (q));

    return normalise (1.0 + alpha * A,
                      -2.0 * cs,
                      1.0 - alpha * A,
                      1.0 + alpha / A,
                      -2.0 * cs,
                      1.0 - alpha / A);
}

BiquadCoefficients BiquadDesign::highPass (double fs, float frequency, float q) noexcept
{
    // A fixed 0 dB gain leaves A at 1; only the unity check and cos w and sin w are used.
    const auto t = termsOf (fs, frequency, 0.0f);
    if (t.unity)
        return BiquadCoefficients::identity();

    const auto cs = t.cs;
    const auto alpha = t.sn / (2.0 * static_cast<double> (q));

    return normalise ((1.0 + cs) / 2.0,
                      -(1.0 + cs),
                      (1.0 + cs) / 2.0,
                      1.0 + alpha,
                      -2.0 * cs,
                      1.0 - alpha);
}

double BiquadDesign::magnitudeAt (const BiquadCoefficients& c, double omega) noexcept
{
    // At omega 0 both z terms are 1, so the result is the DC gain (b0 + b1 + b2) / (1 + a1 + a2);
    // for highPass the numerator cancels to 0.
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    return std::abs (c.b0 + c.b1 * z1 + c.b2 * z2) / std::abs (1.0 + c.a1 * z1 + c.a2 * z2);
}
