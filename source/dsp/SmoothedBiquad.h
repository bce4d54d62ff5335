#pragma once

#include <juce_core/juce_core.h>

#include "dsp/BiquadCoefficients.h"

#include <algorithm>
#include <array>
#include <cmath>

/**
    One equaliser band: the record of a transposed direct-form II biquad whose
    coefficients glide towards their target with a 5 ms one-pole, one step per
    sample, so that a moving control never makes the filter jump. Both channels
    always have the same coefficients (the same targets from the same start), so the
    band keeps one set of them and a pair of states per channel. The equaliser runs
    the bands itself and hands back what it computed through restore().
*/
class SmoothedBiquad
{
public:
    /** Time constant of the coefficient glide, in seconds. */
    static constexpr double glideSeconds = 0.005;

    /** A unity filter gliding at the 44.1 kHz rate, not yet set. */
    SmoothedBiquad() noexcept { setSmoothing (44100.0); }

    /** The one-pole coefficient for a rate: c = e^(-1 / (0.005 * max(sampleRate, 1))). */
    void setSmoothing (double sampleRate) noexcept
    {
        smoothing = std::exp (-1.0 / (glideSeconds * std::max (sampleRate, 1.0)));
    }

    /** Channels with their own states. */
    static constexpr int maxChannels = 2;

    /** States zeroed, current coefficients set to the last target, record not set. */
    void reset() noexcept
    {
        s1 = s2 = {};
        current = target;
        set = false;
    }

    /** New target; the first one after reset() is also taken as current (no glide). */
    void setTarget (const BiquadCoefficients& newTarget) noexcept
    {
        target = newTarget;

        if (! set)
        {
            current = newTarget;
            set = true;
        }
    }

    /** The coefficients in use, part-way along the glide. */
    const BiquadCoefficients& getCurrent() const noexcept { return current; }

    /** The coefficients last computed, which the glide approaches. */
    const BiquadCoefficients& getTarget() const noexcept { return target; }

    /** The glide's one-pole coefficient. */
    double getSmoothing() const noexcept { return smoothing; }

    /** False until the first target after reset(). */
    bool isSet() const noexcept { return set; }

    /** The two filter states of a channel (0 or 1). */
    double getState1 (int channel) const noexcept { return s1[static_cast<size_t> (channel)]; }

    /** See getState1. */
    double getState2 (int channel) const noexcept { return s2[static_cast<size_t> (channel)]; }

    /** For the code that runs the band: takes over the coefficients it glided to. */
    void restore (const BiquadCoefficients& newCurrent) noexcept { current = newCurrent; }

    /** For the code that runs the band: takes over a channel's states. */
    void restoreStates (int channel, double newState1, double newState2) noexcept
    {
        s1[static_cast<size_t> (channel)] = newState1;
        s2[static_cast<size_t> (channel)] = newState2;
    }

    /** The glide has come so close to the target (every coefficient within 1e-12,
        the filters' own rounding in double) that it ends there: from then on the
        band runs without the per-sample glide. */
    static bool hasConverged (const BiquadCoefficients& c, const BiquadCoefficients& t) noexcept
    {
        constexpr double closeEnough = 1.0e-12;
        const auto near = [] (double a, double b) { return std::abs (a - b) <= closeEnough; };
        return near (c.b0, t.b0) && near (c.b1, t.b1) && near (c.b2, t.b2) && near (c.a1, t.a1) && near (c.a2, t.a2);
    }

private:
    BiquadCoefficients current, target;
    std::array<double, maxChannels> s1 {}, s2 {};
    double smoothing = 0.0;
    bool set = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedBiquad)
};
