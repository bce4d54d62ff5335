// The editor and the processor together in one process, as in a host: audio runs on
// its own thread while the message thread pumps the editor's timers, and what each
// side does must reach the other.

#include <gtest/gtest.h>

#include "editor/OrvaneChannelEditor.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/MessagePump.h"
#include "unit/AllocationCounter.h"
#include "unit/HostMeterUpdates.h"
#include "unit/LockCounter.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // 10 ms

    void setParameter (OrvaneChannelProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Noise at about -20 dBFS with a decaying low thump every 250 ms, so that the
    // compressor works and every display has something to follow.
    void fillDrumsAndNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, long& position)
    {
        constexpr double thumpHz = 60.0;
        constexpr double thumpDecay = 0.03; // seconds
        constexpr long beat = static_cast<long> (sampleRate / 4);

        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto t = static_cast<double> (position % beat) / sampleRate;
            const auto thump = 0.8 * std::exp (-t / thumpDecay) * std::sin (juce::MathConstants<double>::twoPi * thumpHz * t);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, static_cast<float> (thump) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    float maxOf (const float* values, size_t count)
    {
        return *std::max_element (values, values + count);
    }
}

TEST (LockCounter, SeesTheLocksOfTheStandardLibraryAndTheFramework)
{
    if (! orvane::test::LockCounter::isActive())
        GTEST_SKIP() << "sanitizer build: the runtime owns the lock functions";

    std::mutex mutex;
    juce::CriticalSection section;
    orvane::test::LockCounter counter;
    {
        const std::lock_guard<std::mutex> guard (mutex);
    }
    {
        const juce::ScopedLock guard (section);
    }
    EXPECT_GE (counter.getCount(), 2);
}

TEST (EditorEndToEnd, AudioDrivesTheOpenEditorWithoutAllocatingOrLockingOnTheAudioThread)
{
    OrvaneChannelProcessor processor;
    setParameter (processor, orvane::ParamIDs::compOn, 1.0f);
    setParameter (processor, orvane::ParamIDs::compThresh, -30.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    // Locks beyond the host meter's notifications would be the editor's.
    orvane::test::HostMeterUpdates hostMeter (processor, orvane::ParamIDs::compGrMeter);
    ASSERT_NE (hostMeter.getMeter(), nullptr);

    std::atomic<bool> running { true };
    std::atomic<long> allocations { 0 }, locks { 0 }, blocks { 0 };

    // At real-time pace, so that the editor's timers see a stream of blocks.
    std::thread audio ([&] {
        hostMeter.markAudioThread();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        long position = 0;

        while (running.load())
        {
            fillDrumsAndNoise (buffer, random, position);
            {
                orvane::test::AllocationCounter allocationCounter;
                orvane::test::LockCounter lockCounter;
                processor.processBlock (buffer, midi);
                allocations += allocationCounter.getCount();
                locks += lockCounter.getCount();
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    {
        auto editor = std::make_unique<OrvaneChannelEditor> (processor);
        orvane::test::pumpMessages (800);

        auto& page = editor->page;
        // Both rest far below -60 dB with no signal.
        EXPECT_GT (page.inMeter.getPeakDb (0), -24.0f);
        EXPECT_GT (page.outMeter.getPeakDb (1), -40.0f);
        EXPECT_GT (page.grMeter.getGainReduction (0), 1.0f);
        EXPECT_GT (page.vuMeter->getNeedleDb (0), -40.0f); // it rests at -60
        EXPECT_TRUE (page.eqDisplay.hasSpectrum());
        const auto& spectrum = page.eqDisplay.getOutputSpectrum();
        EXPECT_GT (maxOf (spectrum.data(), spectrum.size()), -60.0f);
        const auto& history = page.grHistory.getReductionHistory();
        EXPECT_GT (maxOf (history.data(), history.size()), 1.0f);

        // Stereo arrived with the first block: the stereo-only controls show.
        EXPECT_TRUE (page.stWidthKnob->isVisible());
        EXPECT_TRUE (page.compLinkToggle->isVisible());

        // Using the editor while audio plays: both views, sizes, a preset, the VU source.
        editor->toggleCompact();
        orvane::test::pumpMessages (100);
        editor->applyUiSize (200);
        orvane::test::pumpMessages (100);
        editor->toggleCompact();
        editor->toolbar.loadEntry (6);
        setParameter (processor, orvane::ParamIDs::vuSource, 2.0f);
        orvane::test::pumpMessages (200);
        EXPECT_EQ (page.vuMeter->getSource(), 2);
    }

    orvane::test::pumpMessages (100);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (allocations.load(), 0);

    if (orvane::test::LockCounter::isActive())
    {
        EXPECT_GT (hostMeter.count(), 10);
        EXPECT_EQ (locks.load(), hostMeter.count()) << "a lock beyond the host meter's notification";
    }
}

TEST (EditorEndToEnd, AKnobTurnedInTheEditorChangesTheNextBlock)
{
    OrvaneChannelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    OrvaneChannelEditor editor (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long position = 0;

    // A 1 kHz tone at -20 dBFS; returns the RMS of the block's output in dB.
    const auto play = [&] {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const auto value = 0.1f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * static_cast<double> (position) / sampleRate));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        processor.processBlock (buffer, midi);
        return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 0, blockSize));
    };

    for (int i = 0; i < 50; ++i)
        play();

    const auto before = play();

    // Turned as a mouse would: through the knob's slider, which the attachment forwards.
    auto& slider = editor.page.outputGainKnob->getSlider();
    slider.setValue (slider.getValue() + 6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue (orvane::ParamIDs::outputGain)->load(), 6.0f);

    const auto next = play();
    EXPECT_GT (next, before + 0.5f) << "the very next block already moves towards the new gain";

    for (int i = 0; i < 20; ++i)
        play();

    EXPECT_NEAR (play() - before, 6.0f, 0.05f);
}
