#pragma once

#include "dsp/BiquadCoefficients.h"

/**
    Where every biquad of the product is designed: the Audio EQ Cookbook's low
    shelf, high shelf and peaking bell, with A the square root of the linear gain,
    normalised by a0 and computed in double precision. The equaliser's bands, the
    Silk stage's console shelves and emphasis filters, and the curve display's
    picture of the equaliser and the high-pass filter all come from here.

    The gain is floored at 1e-15 (linear) before the square root and the frequency
    at 2 Hz inside the formulas. A band whose angular frequency lies within
    nyquistGuardRadians of the Nyquist frequency, or above it, is the unity filter:
    at Nyquist the formulas degenerate to unity (sin w = 0 makes the numerator
    equal the denominator, with a double pole on the unit circle at z = -1), and
    above it sin w < 0 puts a pole outside the unit circle and the output grows
    without bound. Unity is the limit the formulas approach at Nyquist, so that is
    what such a band becomes; at 32 kHz the guard is the top 5 Hz below Nyquist.
*/
class BiquadDesign
{
public:
    /** See the class description. */
    static constexpr double nyquistGuardRadians = 1.0e-3;

    /** The lowest frequency the formulas are evaluated at, in Hz. */
    static constexpr double minimumFrequencyHz = 2.0;

    /** The low shelf: gainDb below the frequency, 0 dB above. */
    static BiquadCoefficients lowShelf (double sampleRate, float frequency, float q, float gainDb) noexcept;

    /** The high shelf: 0 dB below the frequency, gainDb above. */
    static BiquadCoefficients highShelf (double sampleRate, float frequency, float q, float gainDb) noexcept;

    /** The peaking bell: gainDb at the frequency, 0 dB far from it. */
    static BiquadCoefficients peak (double sampleRate, float frequency, float q, float gainDb) noexcept;

    /** The second-order high-pass (-3 dB at the frequency for q = 1 / sqrt 2). */
    static BiquadCoefficients highPass (double sampleRate, float frequency, float q) noexcept;

    /** The magnitude of the filter's response at the angular frequency omega
        (radians per sample), as a linear gain. */
    static double magnitudeAt (const BiquadCoefficients& c, double omega) noexcept;

private:
    BiquadDesign() = delete;
};
