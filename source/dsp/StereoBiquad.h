#pragma once

#include "dsp/BiquadCoefficients.h"
#include "dsp/SimdPair.h"

/**
    Where a stereo biquad runs: one biquad's coefficients broadcast to both lanes
    of a pair of doubles, and one sample of the transposed direct-form II filter on
    both channels at once. The equaliser and the Silk stage run every filter of
    theirs through step().

    Copy the coefficients into a StereoBiquad before a sample loop: the loop's own
    stores (of doubles, through the sample frames) could otherwise alias the
    owner's members and force the compiler to read them again every sample.
*/
struct StereoBiquad
{
    /** Two doubles, one per channel. */
    using DoublePair = SimdPair<double>;

    /** The five coefficients, each in both lanes. */
    DoublePair b0, b1, b2, a1, a2;

    /** The coefficients in both lanes. */
    static ORVANE_SIMD_INLINE StereoBiquad of (const BiquadCoefficients& c) noexcept
    {
        return { DoublePair::broadcast (c.b0), DoublePair::broadcast (c.b1), DoublePair::broadcast (c.b2),
                 DoublePair::broadcast (c.a1), DoublePair::broadcast (c.a2) };
    }

    /** Filters one sample of each channel; s1 and s2 are the two states. */
    ORVANE_SIMD_INLINE DoublePair step (DoublePair x, DoublePair& s1, DoublePair& s2) const noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
