#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "host/PluginLoader.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <vector>

// Ardour 7 on a mono track with strict I/O agrees mono in and mono out with a VST3
// plug-in, then keeps handing process() the two-channel buses the plug-in reported
// when it was scanned. These tests play that host through the component's own
// interfaces and check that the plug-in is heard, processed as the mono layout it
// agreed, while a host that passes what it agreed gets exactly that.
namespace
{
    using namespace Steinberg;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = 8;

    // A loud, busy test signal: a low tone, a high tone and a decaying burst every
    // 4096 samples, so that the saturation, the equaliser and the meters all work.
    float testSignal (int n)
    {
        const auto t = n / sampleRate;
        const auto burst = std::exp (-static_cast<double> (n % 4096) / 400.0);
        return static_cast<float> (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                   + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3300.0 * t)
                                   + 0.3 * burst * std::sin (2.0 * juce::MathConstants<double>::pi * 700.0 * t));
    }

    /** Plays the host: agrees `inputs` and `outputs` (one speaker arrangement per main
        bus), then processes blocks whose main buses carry `hostChannels` channels,
        the test signal on the first and silence on the others, as Ardour feeds a
        plug-in input it has no track channel for. Returns every output channel. */
    std::vector<std::vector<float>> playHost (juce::AudioPluginInstance& plugin, Vst::SpeakerArrangement input,
                                              Vst::SpeakerArrangement output, int hostChannels)
    {
        auto* component = orvane::test::vst3Component (plugin);
        EXPECT_NE (component, nullptr);

        if (component == nullptr)
            return {};

        void* obj = nullptr;
        EXPECT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, &obj), kResultOk);
        auto* processor = static_cast<Vst::IAudioProcessor*> (obj);

        if (processor == nullptr)
            return {};

        // The answer is the host's to ignore, and Ardour does.
        processor->setBusArrangements (&input, 1, &output, 1);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        EXPECT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);

        std::vector<std::vector<float>> in ((size_t) hostChannels, std::vector<float> (blockSize)),
            out ((size_t) hostChannels, std::vector<float> (blockSize));
        std::vector<float*> inPointers, outPointers;

        for (auto& c : in)
            inPointers.push_back (c.data());

        for (auto& c : out)
            outPointers.push_back (c.data());

        std::vector<std::vector<float>> result ((size_t) hostChannels);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                in[0][(size_t) i] = testSignal (b * blockSize + i);

            for (auto& c : out)
                std::fill (c.begin(), c.end(), 12345.0f);

            Vst::AudioBusBuffers inBus, outBus;
            inBus.numChannels = hostChannels;
            inBus.channelBuffers32 = inPointers.data();
            outBus.numChannels = hostChannels;
            outBus.channelBuffers32 = outPointers.data();

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            EXPECT_EQ (processor->process (data), kResultOk);

            for (size_t c = 0; c < out.size(); ++c)
                result[c].insert (result[c].end(), out[c].begin(), out[c].end());
        }

        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
        return result;
    }

    /** The plug-in's output for the test signal through the framework's host, which
        passes exactly the channels of the layout it set. */
    std::vector<std::vector<float>> playThroughFramework (juce::AudioPluginInstance& plugin, int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        EXPECT_TRUE (plugin.setBusesLayout ({ { set }, { set } }));
        plugin.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> result ((size_t) channels);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();

            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, testSignal (b * blockSize + i));

            plugin.processBlock (buffer, midi);

            for (int c = 0; c < channels; ++c)
                result[(size_t) c].insert (result[(size_t) c].end(), buffer.getReadPointer (c),
                                           buffer.getReadPointer (c) + blockSize);
        }

        plugin.releaseResources();
        return result;
    }

    double rms (const std::vector<float>& x)
    {
        double sum = 0.0;

        for (auto v : x)
            sum += (double) v * v;

        return std::sqrt (sum / (double) x.size());
    }

    struct Pair
    {
        std::unique_ptr<juce::AudioPluginInstance> host, reference;
    };

    // Two instances in one state, so that both carry the same analog channel.
    Pair loadPair()
    {
        juce::String error;
        Pair pair { orvane::test::loadPlugin (orvane::test::PluginFormat::vst3, sampleRate, blockSize, error),
                    orvane::test::loadPlugin (orvane::test::PluginFormat::vst3, sampleRate, blockSize, error) };
        EXPECT_TRUE (pair.host != nullptr && pair.reference != nullptr) << error;

        if (pair.host != nullptr && pair.reference != nullptr)
        {
            juce::MemoryBlock state;
            pair.host->getStateInformation (state);
            pair.reference->setStateInformation (state.getData(), (int) state.getSize());
        }

        return pair;
    }
}

TEST (WiderBusHost, AMonoLayoutFedTwoChannelBusesIsHeardAndProcessedInMono)
{
    // Every case Ardour 7.3 asks for on a mono track with strict I/O: first stereo
    // both ways, then stereo in and mono out, which the plug-in turns into mono both
    // ways; and the plain mono request a well-behaved host would make, here with the
    // wider buses all the same.
    const struct
    {
        const char* name;
        Vst::SpeakerArrangement input, output;
    } cases[] = {
        { "stereo in, mono out", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono },
        { "mono in, mono out", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto pair = loadPair();
        ASSERT_NE (pair.host, nullptr);

        const auto played = playHost (*pair.host, c.input, c.output, 2);
        ASSERT_EQ (played.size(), 2u);

        const auto mono = playThroughFramework (*pair.reference, 1);
        ASSERT_EQ (mono.size(), 1u);
        ASSERT_EQ (played[0].size(), mono[0].size());

        // Heard at the level of the mono processing, not blanked.
        EXPECT_GT (rms (played[0]), 0.1);

        double worst = 0.0;

        for (size_t i = 0; i < mono[0].size(); ++i)
            worst = std::max (worst, (double) std::abs (played[0][i] - mono[0][i]));

        EXPECT_LT (worst, 1.0e-6) << "the first channel differs from the plug-in's mono output";
        EXPECT_EQ (played[1], played[0]) << "the surplus channel should carry the mono output too";
    }
}

TEST (WiderBusHost, AHostPassingTheAgreedChannelsGetsThemUntouched)
{
    // Stereo agreed and stereo passed, with the right input silent: processed as the
    // stereo pair it is, so the right output is the plug-in's own right channel and
    // not a copy of the left.
    auto pair = loadPair();
    ASSERT_NE (pair.host, nullptr);

    const auto played = playHost (*pair.host, Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2);
    ASSERT_EQ (played.size(), 2u);

    const auto stereo = playThroughFramework (*pair.reference, 2);
    ASSERT_EQ (stereo.size(), 2u);

    for (size_t c = 0; c < 2; ++c)
    {
        double worst = 0.0;

        for (size_t i = 0; i < stereo[c].size(); ++i)
            worst = std::max (worst, (double) std::abs (played[c][i] - stereo[c][i]));

        EXPECT_LT (worst, 1.0e-6) << "channel " << c;
    }

    EXPECT_NE (played[1], played[0]);
}
