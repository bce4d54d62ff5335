// What hosts do that the plug-in contract does not allow, or that only some hosts
// do, through the built binaries: the host's own bypass switch (the VST3 wrapper's
// "Bypass" parameter and the LV2 "enabled" port, driven the way the framework's
// hosting classes drive them), and LV2 blocks longer than announced.

#include <gtest/gtest.h>

#include "host/PluginLoader.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <random>

using orvane::test::findParameter;
using orvane::test::hostLatency;
using orvane::test::PluginFormat;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int blocksPerSection = 24;

    /** A loaded and prepared instance with audible settings and the given
        oversampling choice (0 off, 1 = 2x, 2 = 4x, 3 = 8x). */
    std::unique_ptr<juce::AudioPluginInstance> load (PluginFormat format, int oversampling, int preparedBlockSize = blockSize)
    {
        juce::String error;
        auto plugin = orvane::test::loadPlugin (format, sampleRate, preparedBlockSize, error);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin == nullptr)
            return nullptr;

        plugin->prepareToPlay (sampleRate, preparedBlockSize);

        // Settings under which the processed signal is clearly not the dry one, with the
        // compressor working, so that its envelopes carry over from block to block.
        const std::pair<const char*, float> settings[] = {
            { "Oversampling", static_cast<float> (oversampling) / 3.0f }, // four choices
            { "Bloom", 0.5f },                                            // "Air" of three choices
            { "Amount", 0.8f },
            { "MF Gain", 0.8f },
            { "Comp On", 1.0f },
            { "Comp Threshold", 0.3f },
        };

        for (const auto& [name, value] : settings)
        {
            auto* param = findParameter (*plugin, name);
            EXPECT_NE (param, nullptr) << name;
            if (param != nullptr)
                param->setValueNotifyingHost (value);
        }

        // One silent block delivers the settings; the host then learns the latency.
        juce::AudioBuffer<float> silence (2, preparedBlockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);
        return plugin;
    }

    using HostBypass = ::testing::TestWithParam<PluginFormat>;

    juce::AudioBuffer<float> noise (int numSamples)
    {
        std::mt19937 rng (17);
        std::uniform_real_distribution<float> dist (-0.4f, 0.4f);
        juce::AudioBuffer<float> b (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (ch, i, dist (rng));
        return b;
    }
}

TEST_P (HostBypass, KeepsTimeAtEveryOversamplingFactor)
{
    // Processed, bypassed, processed again, against an instance that is never bypassed.
    // While bypassed the output is the input of exactly the latency ago; afterwards it
    // is exactly what the never-bypassed instance plays.
    const auto input = noise (3 * blocksPerSection * blockSize);

    for (int oversampling = 0; oversampling <= 3; ++oversampling)
    {
        SCOPED_TRACE ("oversampling choice " + juce::String (oversampling));
        auto plugin = load (GetParam(), oversampling);
        auto reference = load (GetParam(), oversampling);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);

        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr) << "the wrapper offers the host no bypass switch";

        const auto latency = hostLatency (*plugin);
        ASSERT_EQ (latency, hostLatency (*reference));

        if (oversampling > 0)
        {
            ASSERT_GT (latency, 0);
        }

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> out (2, blockSize), expected (2, blockSize);
        int mismatches = 0;

        for (int b = 0; b < 3 * blocksPerSection && mismatches == 0; ++b)
        {
            const auto start = b * blockSize;
            const bool bypassed = b / blocksPerSection == 1;

            for (int ch = 0; ch < 2; ++ch)
            {
                out.copyFrom (ch, 0, input, ch, start, blockSize);
                expected.copyFrom (ch, 0, input, ch, start, blockSize);
            }

            reference->processBlock (expected, midi);

            // The host's switch, as its bypass button sets it.
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

            if (bypassed)
                plugin->processBlockBypassed (out, midi);
            else
                plugin->processBlock (out, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto at = start + i;
                    // The samples before the input began were the silent set-up block.
                    const auto want = ! bypassed ? expected.getSample (ch, i)
                                                 : (at >= latency ? input.getSample (ch, at - latency) : 0.0f);

                    if (out.getSample (ch, i) != want && mismatches++ == 0)
                        ADD_FAILURE() << (bypassed ? "bypassed" : "processing") << ", channel " << ch << ", sample " << at
                                      << ": " << out.getSample (ch, i) << " instead of " << want;
                }
        }

        plugin->releaseResources();
        reference->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, ::testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const ::testing::TestParamInfo<PluginFormat>& format) { return orvane::test::formatName (format.param); });

TEST (HostLongBlocks, Lv2BlocksLongerThanAnnouncedSoundAsIfSplit)
{
    // An LV2 host may run the plug-in with more samples than the maximum it passed at
    // instantiation. Blocks of 2x and 8x that size must give exactly what an instance
    // fed blocks of the announced size gives, at the 8x oversampler's rate too.
    constexpr int announced = 64;
    const auto input = noise (announced * 8 * 12);

    for (const int factor : { 2, 8 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (factor) + "x the announced size");
        auto plugin = load (PluginFormat::lv2, 3, announced);
        auto reference = load (PluginFormat::lv2, 3, announced);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> expected (input), out (input);

        for (int start = 0; start < input.getNumSamples(); start += announced)
        {
            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, start, announced);
            reference->processBlock (view, midi);
        }

        for (int start = 0; start < input.getNumSamples(); start += announced * factor)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, announced * factor);
            plugin->processBlock (view, midi);
        }

        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                if (out.getSample (ch, i) != expected.getSample (ch, i) && mismatches++ == 0)
                    ADD_FAILURE() << "channel " << ch << ", sample " << i << ": " << out.getSample (ch, i)
                                  << " instead of " << expected.getSample (ch, i);

        // And the signal is really processed: not the input, not silence.
        EXPECT_GT (out.getMagnitude (0, input.getNumSamples()), 0.05f);
        juce::AudioBuffer<float> difference (input);
        for (int ch = 0; ch < 2; ++ch)
            difference.addFrom (ch, 0, out, ch, 0, input.getNumSamples(), -1.0f);
        EXPECT_GT (difference.getMagnitude (0, input.getNumSamples()), 0.05f);
    }
}

// The component answers for its controller, as a controller that is part of its
// component does: one object for the component's whole life, already joined to the
// processor, even after the host has let go of every reference it took.
TEST (HostVst3Controller, TheComponentAnswersWithOneConnectedControllerForItsWholeLife)
{
    juce::String error;
    auto plugin = orvane::test::loadPlugin (PluginFormat::vst3, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* component = orvane::test::vst3Component (*plugin);
    ASSERT_NE (component, nullptr);

    const auto query = [component] {
        void* obj = nullptr;
        EXPECT_EQ (component->queryInterface (Steinberg::Vst::IEditController_iid, &obj), Steinberg::kResultOk);
        return static_cast<Steinberg::Vst::IEditController*> (obj);
    };

    auto* first = query();
    ASSERT_NE (first, nullptr);
    first->release();

    auto* second = query();
    EXPECT_EQ (second, first) << "a second query made a new controller";

    // The 28 parameters, with the framework's bypass and program parameters.
    EXPECT_GE (second->getParameterCount(), 28);
    second->release();
}
