// Each processing block on its own, with the "Lead Vocal" settings, on stereo 48 kHz
// material in 128-sample blocks: where the time of the whole chain goes. The counter
// "per_frame" is the CPU time per sample frame, as in the processor benchmarks.

#include <benchmark/benchmark.h>

#include "dsp/CompressorLimiter.h"
#include "dsp/EqSettings.h"
#include "dsp/Filters.h"
#include "dsp/InputGuard.h"
#include "dsp/ParametricEQ.h"
#include "dsp/SilkStage.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    // A second of the processor benchmark's program-like material, stereo, looped.
    class Material
    {
    public:
        Material() : source (2, static_cast<int> (sampleRate)), buffer (2, blockSize)
        {
            juce::Random random (42);
            constexpr double low = 110.0, high = 2900.0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < source.getNumSamples(); ++i)
                {
                    const auto t = i / sampleRate;
                    source.setSample (ch, i, static_cast<float> (0.4 * std::sin (juce::MathConstants<double>::twoPi * low * t) + 0.2 * std::sin (juce::MathConstants<double>::twoPi * high * t) + 0.1 * (random.nextDouble() * 2 - 1)));
                }
        }

        // The next block of the loop, copied into the work buffer.
        juce::dsp::AudioBlock<float> next()
        {
            if (position + blockSize > source.getNumSamples())
                position = 0;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, position, blockSize);

            position += blockSize;
            return juce::dsp::AudioBlock<float> (buffer);
        }

    private:
        juce::AudioBuffer<float> source, buffer;
        int position = 0;
    };

    template <typename Stage>
    void loop (benchmark::State& state, Stage& stage)
    {
        Material material;

        for (auto _ : state)
        {
            auto block = material.next();
            stage.process (block);
            benchmark::DoNotOptimize (block.getChannelPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["per_frame"] = benchmark::Counter (static_cast<double> (blockSize),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    void highPass (benchmark::State& state)
    {
        Filters filters;
        filters.prepare (sampleRate, 2);
        filters.setHighPass (90.0f);
        loop (state, filters);
    }

    void equaliser (benchmark::State& state)
    {
        ParametricEQ eq;
        eq.prepare (sampleRate, 2);
        eq.update (EqSettings::fromParameters (false, true, 2.0f, 0.0f, 3.0f, 3000.0f));
        loop (state, eq);
    }

    void compressor (benchmark::State& state)
    {
        CompressorLimiter compressor;
        compressor.prepare (sampleRate);
        compressor.setParameters (-14.0f, 180.0f, 3.0f, false, 0.0f);
        loop (state, compressor);
    }

    // Argument: the oversampling index (0 off, 1 = 2x, 2 = 4x, 3 = 8x).
    void silk (benchmark::State& state)
    {
        SilkStage silkStage;
        silkStage.applyOsIndex (static_cast<int> (state.range (0)));
        silkStage.prepare (sampleRate, 2, blockSize);
        silkStage.setMode (SilkStage::modeAir);
        silkStage.setAmount (35.0f);
        loop (state, silkStage);
    }

    // The guard against samples that are not audio, which runs over every block before
    // the chain. Argument: 0 for ordinary audio (the check alone, what every block
    // pays), 1 for a block with one NaN in each channel (the check and the repair).
    void inputGuard (benchmark::State& state)
    {
        struct Guard
        {
            bool damaged;

            void process (juce::dsp::AudioBlock<float>& block) const noexcept
            {
                for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                {
                    auto* samples = block.getChannelPointer (ch);

                    if (damaged)
                        samples[blockSize / 2] = std::numeric_limits<float>::quiet_NaN();

                    InputGuard::sanitise (samples, static_cast<int> (block.getNumSamples()));
                }
            }
        } guard { state.range (0) != 0 };

        loop (state, guard);
    }
}

BENCHMARK (highPass);
BENCHMARK (equaliser);
BENCHMARK (compressor);
BENCHMARK (silk)->ArgNames ({ "os" })->DenseRange (0, 3);
BENCHMARK (inputGuard)->ArgNames ({ "damaged" })->DenseRange (0, 1);
