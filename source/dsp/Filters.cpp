#include "dsp/Filters.h"

#include "dsp/FilterStates.h"

#include "dsp/WideVectors.h"

#include "dsp/SimdPair.h"

#include <algorithm>
#include <cmath>

namespace
{
    using FloatPair = SimdPair<float>;
    using DoublePair = SimdPair<double>;
}

Filters::Filters()
{
    // Usable before prepare(): two channels at 44.1 kHz.
    s1.assign (numChannels, 0.0);
    s2.assign (numChannels, 0.0);
    updateCoefficients();
}

void Filters::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate;
    numChannels = static_cast<size_t> (std::max (channels, 1));

    // Coefficients for the stored cut-off at the new rate, states zeroed.
    s1.assign (numChannels, 0.0);
    s2.assign (numChannels, 0.0);
    updateCoefficients();
}

void Filters::updateCoefficients() noexcept
{
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * static_cast<double> (cutoffHz) / sampleRate));
    r2 = static_cast<float> (1.0 / static_cast<double> (resonance));
    h = static_cast<float> (1.0 / (1.0 + static_cast<double> (r2 * g) + static_cast<double> (g * g)));
}

void Filters::setHighPass (float hpfFreq) noexcept
{
    highPassOn = hpfFreq > offHz;

    const auto cutoff = std::clamp (hpfFreq, minCutoffHz, maxCutoffHz);

    // g = tan(pi fc / fs) only when the cut-off moves.
    if (cutoff != cutoffHz)
    {
        cutoffHz = cutoff;
        updateCoefficients();
    }
}

void Filters::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    WideVectors::run<&Filters::filter> (*this, block);
}

void Filters::filter (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channelsToRun = std::min ({ block.getNumChannels(), numChannels, s1.size() });
    const auto numSamples = block.getNumSamples();

    if (! highPassOn || channelsToRun == 0)
        return;

    // The filter's two integrator states both follow from the old states and the
    // input in one step: with k = h (g + R2),
    //   yHP = h x - k z1 - h z2
    //   z1' = z1 + 2 g yHP                 = 2gh x + (1 - 2gk) z1 - 2gh z2
    //   z2' = z2 + 2 g (g yHP + z1)        = 2g^2h x + (2g - 2g^2 k) z1 + (1 - 2g^2 h) z2
    // The framework's order of operations makes every sample wait for seven dependent
    // steps; this form waits for three. In double precision, because its coefficients
    // next to 1 would lose the small part that sets the cut-off in float.
    const auto gd = static_cast<double> (g), hd = static_cast<double> (h);
    const auto k = hd * (gd + static_cast<double> (r2));
    const auto twoG = 2.0 * gd;
    const auto cx = DoublePair::broadcast (hd), c1 = DoublePair::broadcast (-k), c2 = DoublePair::broadcast (-hd);
    const auto b1 = DoublePair::broadcast (twoG * hd), a11 = DoublePair::broadcast (1.0 - twoG * k),
               a12 = DoublePair::broadcast (-twoG * hd);
    const auto b2 = DoublePair::broadcast (twoG * gd * hd), a21 = DoublePair::broadcast (twoG - twoG * gd * k),
               a22 = DoublePair::broadcast (1.0 - twoG * gd * hd);

    // Channels 0 and 1 together (a mono block runs channel 0 in both lanes), any
    // further channel on its own with the same arithmetic.
    const auto step = [&] (DoublePair x, DoublePair& z1, DoublePair& z2) {
        const auto y = (cx * x + c1 * z1) + c2 * z2;
        const auto n1 = (b1 * x + a11 * z1) + a12 * z2;
        z2 = (b2 * x + a21 * z1) + a22 * z2;
        z1 = n1;
        return y;
    };

    const auto paired = std::min (channelsToRun, size_t (2));
    auto* left = block.getChannelPointer (0);
    auto* right = paired > 1 ? block.getChannelPointer (1) : left;
    auto z1 = DoublePair::make (s1[0], s1[paired - 1]);
    auto z2 = DoublePair::make (s2[0], s2[paired - 1]);

    for (size_t i = 0; i < numSamples; ++i)
        FloatPair::fromDouble (step (FloatPair::load (left + i, right + i).toDouble(), z1, z2)).store (left + i, right + i);

    s1[0] = z1.lane0();
    s2[0] = z2.lane0();

    if (paired > 1)
    {
        s1[1] = z1.lane1();
        s2[1] = z2.lane1();
    }

    for (size_t ch = paired; ch < channelsToRun; ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        auto a = DoublePair::broadcast (s1[ch]), b = DoublePair::broadcast (s2[ch]);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = static_cast<float> (step (DoublePair::broadcast (static_cast<double> (data[i])), a, b).lane0());

        s1[ch] = a.lane0();
        s2[ch] = b.lane0();
    }

    FilterStates::snapToZero (s1);
    FilterStates::snapToZero (s2);
}
