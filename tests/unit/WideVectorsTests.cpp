// The AVX2 variants of the signal path against the baseline ones: the same IEEE
// operations in the same order, so the numbers must agree bit for bit, both for the
// four-lane maths on its own and for the whole processor.

#include <gtest/gtest.h>

#include "dsp/FastMath.h"
#include "dsp/WideVectors.h"
#include "presets/FactoryPresets.h"
#include "unit/DspTestUtils.h"
#include "unit/ProcessorTestAccess.h"

#include <cstring>
#include <vector>

using namespace orvane::test;
namespace id = orvane::ParamIDs;

namespace
{
    // Switches the AVX2 variants for the scope, and back to how they were.
    class WideVectorsSetting
    {
    public:
        explicit WideVectorsSetting (bool enable) : previous (WideVectors::isEnabled()) { WideVectors::setEnabled (enable); }
        ~WideVectorsSetting() { WideVectors::setEnabled (previous); }

    private:
        bool previous;
    };

    enum class Function
    {
        tanh,
        exp2,
        log2
    };

    template <typename V>
    ORVANE_SIMD_INLINE V apply (Function f, V x) noexcept
    {
        switch (f)
        {
            case Function::tanh: return FastMath::tanh (x);
            case Function::exp2: return FastMath::exp2 (x);
            case Function::log2: return FastMath::log2 (x);
        }
        return x;
    }

    // Four lanes at a time, in code compiled for AVX2 and in baseline code.
    ORVANE_WIDE_TARGET void quadsWide (Function f, const double* in, double* out, size_t n) noexcept
    {
        for (size_t i = 0; i < n; i += 4)
            apply (f, SimdQuad<double>::loadFrame (in + i)).storeFrame (out + i);
    }

    void quadsBaseline (Function f, const double* in, double* out, size_t n) noexcept
    {
        for (size_t i = 0; i < n; i += 4)
            apply (f, SimdQuad<double>::loadFrame (in + i)).storeFrame (out + i);
    }

    void pairs (Function f, const double* in, double* out, size_t n) noexcept
    {
        for (size_t i = 0; i < n; i += 2)
            apply (f, SimdPair<double>::loadFrame (in + i)).storeFrame (out + i);
    }

    // Renders the programme through a preset at a factor and returns the output.
    juce::AudioBuffer<float> render (int preset, int factor, int numChannels, int blockSize)
    {
        OrvaneChannelProcessor p;
        FactoryPresets::apply (p, p.valueTreeState, preset);
        setParam (p, id::osRealtime, static_cast<float> (factor));
        constexpr double rate = 48000.0;
        p.setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        constexpr int length = 9600; // 200 ms
        auto buffer = testSignal (numChannels, length, rate, 5);
        buffer.applyGain (2.0f); // into the compressor's knee and beyond, and hard into the saturator
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, start, std::min (blockSize, length - start));
            p.processBlock (block, midi);
        }

        return buffer;
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

TEST (WideVectors, FourLaneMathsGivesTheNumbersOfTwoLanes)
{
    // Arguments over each function's whole working range, the tails included.
    juce::Random random (3);
    constexpr size_t n = 4096;
    std::vector<double> signedArgs (n), positiveArgs (n);
    for (size_t i = 0; i < n; ++i)
    {
        signedArgs[i] = (random.nextDouble() * 2.0 - 1.0) * std::pow (10.0, random.nextDouble() * 6.0 - 4.0); // |x| 1e-4 .. 100
        positiveArgs[i] = std::pow (2.0, random.nextDouble() * 200.0 - 100.0);
    }

    for (const auto f : { Function::tanh, Function::exp2, Function::log2 })
    {
        const auto& in = f == Function::log2 ? positiveArgs : signedArgs;
        std::vector<double> fromPairs (n), fromQuads (n), fromWide (n);
        pairs (f, in.data(), fromPairs.data(), n);
        quadsBaseline (f, in.data(), fromQuads.data(), n);
        EXPECT_EQ (0, std::memcmp (fromPairs.data(), fromQuads.data(), n * sizeof (double))) << "function " << (int) f;

        if (WideVectors::isAvailable())
        {
            quadsWide (f, in.data(), fromWide.data(), n);
            EXPECT_EQ (0, std::memcmp (fromPairs.data(), fromWide.data(), n * sizeof (double))) << "function " << (int) f;
        }
    }
}

TEST (WideVectors, TheProcessorGivesTheSameOutputEitherWay)
{
    if (! WideVectors::isAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

    // Mono and stereo, an odd block length (the loops' last pieces are odd) and an
    // ordinary one, at every factor, for every factory preset.
    struct Layout
    {
        int channels, blockSize;
    };
    const Layout layouts[] = { { 2, 128 }, { 1, 97 } };
    const auto numPresets = static_cast<int> (FactoryPresets::getPresets().size());

    for (const auto& layout : layouts)
        for (int preset = 0; preset < numPresets; ++preset)
            for (int factor = 0; factor < 4; ++factor)
            {
                juce::AudioBuffer<float> wide, baseline;
                {
                    WideVectorsSetting on (true);
                    ASSERT_TRUE (WideVectors::isEnabled());
                    wide = render (preset, factor, layout.channels, layout.blockSize);
                }
                {
                    WideVectorsSetting off (false);
                    ASSERT_FALSE (WideVectors::isEnabled());
                    baseline = render (preset, factor, layout.channels, layout.blockSize);
                }

                EXPECT_TRUE (identical (wide, baseline)) << "preset " << preset << ", factor " << factor << ", "
                                                         << layout.channels << " channels, max difference "
                                                         << maxDifference (wide, baseline);
            }
}
