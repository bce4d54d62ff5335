// The host's own bypass switch, through the built binaries: the VST3 wrapper's
// "Bypass" parameter and the LV2 "enabled" port, each driven the way the
// framework's hosting classes drive them. A bypassed track must stay aligned with
// the latency the host compensates, and switching bypass while playing must
// neither jump in time nor glitch.

#include <gtest/gtest.h>

#include "host/PluginLoader.h"

#include <random>

using orvane::test::PluginFormat;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int blocksPerSection = 24;

    juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /** The latency the host has learnt: a VST3 plug-in announces it through the host's
        message loop, which a workstation runs all the time and this test for a moment. */
    int hostLatency (juce::AudioPluginInstance& plugin)
    {
        constexpr int messageLoopMs = 20;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopMs);
        return plugin.getLatencySamples();
    }

    class HostBypass : public ::testing::TestWithParam<PluginFormat>
    {
    protected:
        /** A loaded and prepared instance with audible settings and the given
            oversampling choice (0 off, 1 = 2x, 2 = 4x, 3 = 8x). */
        std::unique_ptr<juce::AudioPluginInstance> load (int oversampling)
        {
            juce::String error;
            auto plugin = orvane::test::loadPlugin (GetParam(), sampleRate, blockSize, error);
            EXPECT_NE (plugin, nullptr) << error;

            if (plugin == nullptr)
                return nullptr;

            plugin->prepareToPlay (sampleRate, blockSize);

            // Settings under which the processed signal is clearly not the dry one.
            const std::pair<const char*, float> settings[] = {
                { "Oversampling", static_cast<float> (oversampling) / 3.0f }, // four choices
                { "Bloom", 0.5f },                                           // "Air" of three choices
                { "Amount", 0.8f },
                { "MF Gain", 0.8f },
            };

            for (const auto& [name, value] : settings)
            {
                auto* param = findByName (*plugin, name);
                EXPECT_NE (param, nullptr) << name;
                if (param != nullptr)
                    param->setValueNotifyingHost (value);
            }

            // One silent block delivers the settings; the host then learns the latency.
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (silence, midi);
            return plugin;
        }
    };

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
        auto plugin = load (oversampling);
        auto reference = load (oversampling);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);

        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr) << "the wrapper offers the host no bypass switch";

        const auto latency = hostLatency (*plugin);
        ASSERT_EQ (latency, hostLatency (*reference));

        if (oversampling > 0)
            ASSERT_GT (latency, 0);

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
