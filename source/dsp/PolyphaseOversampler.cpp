#include "dsp/PolyphaseOversampler.h"

#include "dsp/FilterStates.h"
#include "dsp/SimdQuad.h"
#include "dsp/WideVectors.h"

#include <array>
#include <cmath>

namespace
{
    using FloatPair = SimdPair<float>;

    // Four floats processed as one: the left and right channel of the direct path and
    // of the delayed path.
    using Quad = SimdQuad<float>;

    // One sample through both paths: the shared sections in four lanes, then the
    // direct path's remaining sections in the low two.
    // The most sections a stage's paths have: the framework's designs for the
    // qualities used here need at most 3 shared sections and 1 more on the direct path.
    constexpr size_t maxSharedSections = 4, maxDirectSections = 1;

    // The allpass sections of one stage: the sections both paths have (four lanes),
    // then the direct path's remaining ones (two lanes). Each section, per sample:
    //   y = alpha x + s, s = x - alpha y.
    // The loops over the sections have a fixed length and skip the sections a stage
    // does not have, so that the compiler unrolls them and keeps the coefficients and
    // states in registers for the whole block; read from memory on every sample, each
    // state would add the time of a store and a load to its section's loop.
    class Sections
    {
    public:
        ORVANE_SIMD_INLINE Sections (const float* paired, float* stateMemory, size_t sharedCount, const float* extraAlpha,
                                     float* extraStateMemory, size_t extraCount) noexcept
            : states (stateMemory), extraStates (extraStateMemory), shared (sharedCount), extra (extraCount)
        {
            jassert (shared <= maxSharedSections && extra <= maxDirectSections);

            for (size_t n = 0; n < maxSharedSections; ++n)
                if (n < shared)
                {
                    alpha[n] = Quad::loadFrame (paired + 4 * n);
                    state[n] = Quad::loadFrame (stateMemory + 4 * n);
                }

            for (size_t n = 0; n < maxDirectSections; ++n)
                if (n < extra)
                {
                    directAlpha[n] = FloatPair::broadcast (extraAlpha[n]);
                    directState[n] = FloatPair::loadFrame (extraStateMemory + 2 * n);
                }
        }

        ORVANE_SIMD_INLINE ~Sections()
        {
            for (size_t n = 0; n < maxSharedSections; ++n)
                if (n < shared)
                    state[n].storeFrame (states + 4 * n);

            for (size_t n = 0; n < maxDirectSections; ++n)
                if (n < extra)
                    directState[n].storeFrame (extraStates + 2 * n);
        }

        ORVANE_SIMD_INLINE Quad run (Quad x) noexcept
        {
            for (size_t n = 0; n < maxSharedSections; ++n)
                if (n < shared)
                {
                    const auto y = alpha[n] * x + state[n];
                    state[n] = x - alpha[n] * y;
                    x = y;
                }

            auto direct = x.low();

            for (size_t n = 0; n < maxDirectSections; ++n)
                if (n < extra)
                {
                    const auto y = directAlpha[n] * direct + directState[n];
                    directState[n] = direct - directAlpha[n] * y;
                    direct = y;
                }

            return x.withLow (direct);
        }

    private:
        std::array<Quad, maxSharedSections> alpha {}, state {};
        std::array<FloatPair, maxDirectSections> directAlpha {}, directState {};
        float* states;
        float* extraStates;
        size_t shared, extra;
    };

    using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;

    // The framework's maximum-quality settings for its polyphase IIR oversampler:
    // the first stage has the narrowest transition band, each further stage (at a
    // higher rate, with more room) a wider one and 10 dB less attenuation needed.
    constexpr float transitionUp = 0.10f, transitionDown = 0.12f, firstStageTransitionScale = 0.5f;
    constexpr float stopbandUpDb = -90.0f, stopbandDownDb = -75.0f, stopbandStepDb = 10.0f;

    // Below this fractional delay the first-order Thiran allpass's phase is poor; a
    // whole sample more is added instead.
    constexpr float thiranMinimumDelay = 0.618f;

    // The phase delay at a frequency close to 0 (in cycles per sample) gives the
    // stage's latency in its own samples.
    constexpr double latencyProbeFrequency = 0.0001;

    // The equivalent high-order filter of the two paths: direct(z) + delayed(z), both
    // products of their sections' numerators over denominators, and its latency.
    float latencyOf (const Structure& structure)
    {
        using Polynomial = juce::dsp::Polynomial<float>;
        Polynomial numerator1 ({ 1.0f }), denominator1 ({ 1.0f }), numerator2 ({ 1.0f }), denominator2 ({ 1.0f });

        const auto multiplyIn = [] (const auto& path, Polynomial& numerator, Polynomial& denominator) {
            for (auto* section : path)
            {
                auto* c = section->getRawCoefficients();

                if (section->getFilterOrder() == 1)
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                    denominator = denominator.getProductWith (Polynomial ({ 1.0f, c[2] }));
                }
                else
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                    denominator = denominator.getProductWith (Polynomial ({ 1.0f, c[3], c[4] }));
                }
            }
        };

        multiplyIn (structure.directPath, numerator1, denominator1);
        multiplyIn (structure.delayedPath, numerator2, denominator2);

        auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
        auto denominator = denominator1.getProductWith (denominator2);

        juce::dsp::IIR::Coefficients<float> filter;
        filter.coefficients.clear();
        const auto inversion = 1.0f / denominator[0];

        for (int i = 0; i <= numerator.getOrder(); ++i)
            filter.coefficients.add (numerator[i] * inversion);

        for (int i = 1; i <= denominator.getOrder(); ++i)
            filter.coefficients.add (denominator[i] * inversion);

        return static_cast<float> (-(filter.getPhaseForFrequency (latencyProbeFrequency, 1.0))
                                   / (latencyProbeFrequency * juce::MathConstants<double>::twoPi));
    }
}

float PolyphaseOversampler::designFilter (Stage::Filter& filter, float transition, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopbandDb);
    const auto& direct = structure.directPath;
    const auto& delayed = structure.delayedPath;

    // The delayed path starts with its one-sample delay; its allpass sections follow.
    // The design gives the direct path as many sections as the delayed one, or one more.
    const auto shared = static_cast<size_t> (delayed.size() - 1);
    const auto extra = static_cast<size_t> (direct.size()) - shared;
    jassert (direct.size() >= delayed.size() - 1 && shared <= maxSharedSections && extra <= maxDirectSections);

    const auto alpha = [] (const auto& path, size_t n) { return path.getObjectPointer (static_cast<int> (n))->coefficients[0]; };

    filter.paired.clear();
    for (size_t n = 0; n < shared; ++n)
        filter.paired.insert (filter.paired.end(), { alpha (direct, n), alpha (direct, n), alpha (delayed, n + 1), alpha (delayed, n + 1) });

    filter.extra.clear();
    for (size_t n = shared; n < shared + extra; ++n)
        filter.extra.push_back (alpha (direct, n));

    filter.state.assign (filter.paired.size(), 0.0f);
    filter.extraState.assign (2 * extra, 0.0f);
    return latencyOf (structure);
}

float PolyphaseOversampler::designStage (Stage& stage, float twUp, float stopUp, float twDown, float stopDown)
{
    const auto latencyUp = designFilter (stage.up, twUp, stopUp);
    return latencyUp + designFilter (stage.down, twDown, stopDown);
}

void PolyphaseOversampler::prepare (int numStages, size_t maximumBlockSize)
{
    stages.clear();
    stages.resize (static_cast<size_t> (std::clamp (numStages, 1, maximumStages)));

    auto uncompensated = 0.0f;
    size_t order = 1, frames = std::max (maximumBlockSize, size_t (1));

    for (size_t n = 0; n < stages.size(); ++n)
    {
        const auto scale = n == 0 ? firstStageTransitionScale : 1.0f;
        const auto steps = stopbandStepDb * static_cast<float> (n);
        const auto stageLatency = designStage (stages[n], transitionUp * scale, stopbandUpDb + steps,
                                               transitionDown * scale, stopbandDownDb + steps);

        order *= 2;
        frames *= 2;
        uncompensated += stageLatency / static_cast<float> (order);
        stages[n].buffer.assign (frames * 2, 0.0f);
    }

    // The delay that makes the latency whole, between 0.618 and 1.618 samples (or
    // none when it is whole already).
    auto fractional = 1.0f - (uncompensated - std::floor (uncompensated));

    if (fractional == 1.0f)
        fractional = 0.0f;
    else if (fractional < thiranMinimumDelay)
        fractional += 1.0f;

    useThiran = fractional > 0.0f;
    latency = uncompensated + fractional;

    // A first-order Thiran allpass for the whole delay d: (1 - d) / (1 + d).
    thiranAlpha = (1.0f - fractional) / (1.0f + fractional);

    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* states : { &stage.up.state, &stage.down.state, &stage.up.extraState, &stage.down.extraState })
            std::fill (states->begin(), states->end(), 0.0f);

        stage.downDelay = {};
    }

    thiranInput = {};
    thiranOutput = {};
}

float* PolyphaseOversampler::processUp (const float* left, const float* right, size_t n) noexcept
{
    return WideVectors::run<&PolyphaseOversampler::upLoop> (*this, left, right, n);
}

float* PolyphaseOversampler::upLoop (const float* left, const float* right, size_t n) noexcept
{
    if (stages.empty())
        return nullptr;

    // The first stage reads the host's channels, each further stage the interleaved
    // output of the one before.
    const float* source = nullptr;
    size_t count = n;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        auto& filter = stage.up;
        auto* out = stage.buffer.data();

        // Each input frame feeds both paths; their outputs are the frames 2i and 2i + 1.
        {
            Sections sections (filter.paired.data(), filter.state.data(), filter.sharedSections(), filter.extra.data(),
                               filter.extraState.data(), filter.extra.size());

            for (size_t i = 0; i < count; ++i)
            {
                const auto x = s == 0 ? Quad::twice (left + i, right + i) : Quad::twice (source + 2 * i);
                sections.run (x).storeFrame (out + 4 * i);
            }
        }

        FilterStates::snapToZero (filter.state);
        FilterStates::snapToZero (filter.extraState);
        source = out;
        count *= 2;
    }

    return stages.back().buffer.data();
}

void PolyphaseOversampler::processDown (float* left, float* right, size_t n) noexcept
{
    WideVectors::run<&PolyphaseOversampler::downLoop> (*this, left, right, n);
}

void PolyphaseOversampler::downLoop (float* left, float* right, size_t n) noexcept
{
    if (stages.empty())
        return;

    const auto half = FloatPair::broadcast (0.5f);
    const auto alpha = FloatPair::broadcast (thiranAlpha);

    // From the last stage down: each reads its own buffer and writes the buffer of
    // the stage before it, the first stage the host's channels.
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        auto& filter = stage.down;
        const auto* in = stage.buffer.data();
        auto* out = s > 0 ? stages[s - 1].buffer.data() : nullptr;
        const auto count = n << s;
        auto delay = FloatPair::loadFrame (stage.downDelay.data());

        // The Thiran delay's states in registers for the block, like the sections'.
        auto previousInput = FloatPair::loadFrame (thiranInput.data()), previousOutput = FloatPair::loadFrame (thiranOutput.data());
        const bool thiran = useThiran;

        // Frames 2i and 2i + 1 go through the direct and the delayed path together.
        {
            Sections sections (filter.paired.data(), filter.state.data(), filter.sharedSections(), filter.extra.data(),
                               filter.extraState.data(), filter.extra.size());

            for (size_t i = 0; i < count; ++i)
            {
                const auto paths = sections.run (Quad::loadFrame (in + 4 * i));
                auto y = (delay + paths.low()) * half;
                delay = paths.high();

                if (out != nullptr)
                {
                    y.storeFrame (out + 2 * i);
                }
                else
                {
                    if (thiran)
                    {
                        // The previous input plus alpha times (this input - the previous output).
                        const auto z = previousInput + alpha * (y - previousOutput);
                        previousInput = y;
                        previousOutput = z;
                        y = z;
                    }

                    y.store (left + i, right + i);
                }
            }
        }

        if (out == nullptr)
        {
            previousInput.storeFrame (thiranInput.data());
            previousOutput.storeFrame (thiranOutput.data());
        }

        delay.storeFrame (stage.downDelay.data());
        FilterStates::snapToZero (filter.state);
        FilterStates::snapToZero (filter.extraState);
    }
}
