/*
 * Keeps a five-band equaliser's coefficients in step with the control settings and filters audio
 * with them. prepare sets the rate and channel count, resets every band and forgets the stored
 * settings. setTolerance stores multipliers that the next update merges into the settings. update
 * calls recompute only when the merged settings differ from the stored ones, and recompute hands
 * each band a new target. process runs equalise, which loads each band's coefficients and states
 * into pair registers, filters the samples, and writes the coefficients and states back.
 */
#include "dsp/ParametricEQ.h"

#include "dsp/BiquadDesign.h"
#include "dsp/StereoBiquad.h"

#include "dsp/WideVectors.h"

#include "dsp/SimdPair.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void ParametricEQ::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate;
    channelCount = std::clamp (channels, 1, maxChannels);
    // The tolerance falls back to 1 here, so setTolerance must be called again after each prepare.
    freqMultipliers = { 1.0f, 1.0f, 1.0f };
    gainMultipliers = { 1.0f, 1.0f, 1.0f };

    for (auto& band : bands)
    {
        band.setSmoothing (sampleRate);
        band.reset();
    }

    // Forces the next update to recompute, even for settings equal to the old ones, so the reset
    // bands get targets.
    snapshotValid = false;
}

void ParametricEQ::setTolerance (const std::array<float, 3>& frequencyMultipliers,
                                 const std::array<float, 3>& gainMultipliersIn) noexcept
{
    freqMultipliers = frequencyMultipliers;
    gainMultipliers = gainMultipliersIn;
}

bool ParametricEQ::update (const EqSettings& settings) noexcept
{
    // Copying leaves the caller's settings untouched; putting the stored multipliers in means a
    // tolerance change alone makes the comparison fail.
    auto next = settings;
    next.freqMultipliers = freqMultipliers;
    next.gainMultipliers = gainMultipliers;

    if (snapshotValid && next == snapshot)
        return false;

    recompute (next);
    snapshot = next;
    snapshotValid = true;
    return true;
}

void ParametricEQ::recompute (const EqSettings& s) noexcept
{
    // The rate as a float, as the coefficient formulas have always taken it.
    const auto fs = static_cast<double> (static_cast<float> (sampleRate));
    // Clamping comes after the tolerance scaling: a 60 Hz shelf times 0.3 gives 18 Hz, which
    // becomes 20 Hz.
    const auto clampHz = [] (float f) { return std::clamp (f, minFrequencyHz, maxFrequencyHz); };
    const auto& fm = s.freqMultipliers;
    const auto& gm = s.gainMultipliers;

    // The entries follow the Band enum order; the companion bells take no tolerance multipliers.
    const std::array<BiquadCoefficients, numBands> coefficients {
        BiquadDesign::lowShelf (fs, clampHz (s.lfFreq * fm[0]), EqSettings::shelfQ, s.lfGain * gm[0]),
        BiquadDesign::peak (fs, clampHz (s.mfFreq * fm[1]), s.mfQ, s.mfGain * gm[1]),
        BiquadDesign::highShelf (fs, clampHz (s.hfFreq * fm[2]), EqSettings::shelfQ, s.hfGain * gm[2]),
        BiquadDesign::peak (fs, clampHz (s.lfCompanionFreq), s.lfCompanionQ, s.lfCompanionGain),
        BiquadDesign::peak (fs, clampHz (s.hfCompanionFreq), s.hfCompanionQ, s.hfCompanionGain),
    };

    for (size_t b = 0; b < numBands; ++b)
        bands[b].setTarget (coefficients[b]);
}

namespace
{
    using DoublePair = SimdPair<double>;

    // One smoothing step: with k = 0.9, current 0 and target 1, the result is 0.1, a tenth of the
    // gap.
    ORVANE_SIMD_INLINE double glide (double current, double target, double k, double m) noexcept { return k * current + m * target; }
}

void ParametricEQ::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    WideVectors::run<&ParametricEQ::equalise> (*this, block);
}

void ParametricEQ::equalise (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min (static_cast<size_t> (channelCount), block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    if (channels == 0 || numSamples == 0)
        return;

    // Both channels run in the lanes of one register, sample by sample through all
    // five bands, so that the bands' short feedback loops overlap in the processor.
    // Both channels share their bands' coefficients, so the glide is computed once
    // for both. A mono block runs its channel in both lanes and keeps lane 0.
    auto* const left = block.getChannelPointer (0);
    // A mono block reads its one channel into both lanes.
    auto* const right = channels > 1 ? block.getChannelPointer (1) : left;

    std::array<BiquadCoefficients, numBands> current, target;
    std::array<DoublePair, numBands> s1, s2;
    bool gliding = false;

    for (size_t b = 0; b < numBands; ++b)
    {
        const auto& band = bands[b];
        // For mono both lanes start from channel 0's states, so lane 1 repeats lane 0's
        // arithmetic.
        const int second = channels > 1 ? 1 : 0;
        current[b] = band.getCurrent();
        target[b] = band.getTarget();
        gliding = gliding || current[b] != target[b];
        s1[b] = DoublePair::make (band.getState1 (0), band.getState1 (second));
        s2[b] = DoublePair::make (band.getState2 (0), band.getState2 (second));
    }

    if (gliding)
    {
        // Every band's smoothing comes from the same rate in prepare, so band 0's value serves all
        // five.
        const auto k = bands[0].getSmoothing();
        const auto m = 1.0 - k;

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = DoublePair::make (static_cast<double> (left[i]), static_cast<double> (right[i]));

            for (size_t b = 0; b < numBands; ++b)
            {
                auto& c = current[b];
                const auto& t = target[b];
                c = { glide (c.b0, t.b0, k, m), glide (c.b1, t.b1, k, m), glide (c.b2, t.b2, k, m),
                      glide (c.a1, t.a1, k, m), glide (c.a2, t.a2, k, m) };
                x = StereoBiquad::of (c).step (x, s1[b], s2[b]);
            }

            // Right is written first so that, when both pointers are the same, lane 0 is the value
            // kept.
            right[i] = static_cast<float> (x.lane1());
            left[i] = static_cast<float> (x.lane0());
        }

        // Converged coefficients become the target exactly, so later blocks can take the faster
        // branch without smoothing.
        for (size_t b = 0; b < numBands; ++b)
            if (SmoothedBiquad::hasConverged (current[b], target[b]))
                current[b] = target[b];
    }
    else
    {
        // Built once per block, because the coefficients do not change while no band is gliding.
        std::array<StereoBiquad, numBands> c;
        for (size_t b = 0; b < numBands; ++b)
            c[b] = StereoBiquad::of (current[b]);

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = DoublePair::make (static_cast<double> (left[i]), static_cast<double> (right[i]));

            for (size_t b = 0; b < numBands; ++b)
                x = c[b].step (x, s1[b], s2[b]);

            right[i] = static_cast<float> (x.lane1());
            left[i] = static_cast<float> (x.lane0());
        }
    }

    // The second channel's states are only taken over when it was processed.
    for (size_t b = 0; b < numBands; ++b)
    {
        // Storing the part-way coefficients lets the smoothing carry on from here in the next
        // block.
        bands[b].restore (current[b]);
        bands[b].restoreStates (0, s1[b].lane0(), s2[b].lane0());

        // A mono block leaves channel 1's states as they were.
        if (channels > 1)
            bands[b].restoreStates (1, s1[b].lane1(), s2[b].lane1());
    }
}
