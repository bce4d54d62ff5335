#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace reference
{
    /**
        The channel strip's signal path written the plain way, for the tests that
        compare the optimised processor with it: one sample at a time through each
        stage, on the framework's biquads, state-variable filter and oversamplers
        and the standard library's tanh, log10, pow and exp. It computes in double
        precision except in two places the product runs in single precision: the
        compressor's detector, whose one-pole recursions carry their rounding along
        (a double-precision detector lands up to 3e-5 away), and the short stereo
        stage.

        The filters are designed with the framework's Audio EQ Cookbook makers, not
        with the product's designer, so that a slip in either shows as a difference.
        What the controls mean (the equaliser's band plan, the Silk stage's drive and
        mix, the analog channel's tolerances, the oversampling choice) and the
        tuning constants are taken from the product's headers, not restated here.

        It reads the parameters from a processor's value tree state once per block,
        as the processor does. Meters, the bypass delay and the input guard (which
        only repairs non-finite or absurdly loud input) are not modelled; mono and
        stereo are, as the processor's buses allow.
    */
    class Chain
    {
    public:
        /** Reads its parameters from this state (the IDs of the product's layout). */
        explicit Chain (juce::AudioProcessorValueTreeState& state);

        /** Frees the stages. */
        ~Chain();

        /** As the processor's prepareToPlay: one or two channels, the host's largest
            block, and whether the render is offline (osOffline then applies). Every
            state starts from silence. */
        void prepare (double sampleRate, int numChannels, int maximumBlockSize, bool nonRealtime);

        /** Processes one block of at most the prepared size in place. */
        void process (juce::AudioBuffer<float>& buffer);

        /** The latency of the oversampler in use, in samples at the host rate. */
        int getLatencySamples() const noexcept;

    private:
        struct Path;

        juce::AudioProcessorValueTreeState& state;
        std::unique_ptr<Path> path;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chain)
    };
} // namespace reference
