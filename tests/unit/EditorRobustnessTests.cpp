// The editor abused the way hosts and strict validators abuse it: opened and
// closed at random moments while audio plays, created before preparation and
// after release, outlived by nothing, and two at once. The sanitizer builds run
// these too.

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
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    void setParameter (OrvaneChannelProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void fillTone (juce::AudioBuffer<float>& buffer, long& position, float amplitude)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto v = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 220.0 * static_cast<double> (position) / sampleRate));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, v);
        }
    }

    // Plays a loud tone through the processor on its own thread at about real-time
    // speed and counts what its blocks allocate, and the locks they take beyond
    // the one the host meter's notification takes per update.
    class AudioThread
    {
    public:
        // channels and samplesPerBlock as the processor was prepared; with
        // automate, every parameter moves before every block, as a host's
        // automation does (the VST3 wrapper sets each with notification).
        explicit AudioThread (OrvaneChannelProcessor& p, int channels = 2, int samplesPerBlock = blockSize, bool automate = false)
            : processor (p), numChannels (channels), numSamples (samplesPerBlock), automateEveryParameter (automate)
        {
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        long allocations() const { return allocationCount.load(); }
        long automationAllocations() const { return automationAllocationCount.load(); }
        long extraLocks() const { return lockCount.load() - updates.count(); }
        long blocks() const { return blockCount.load(); }

    private:
        void run()
        {
            updates.markAudioThread();
            juce::AudioBuffer<float> buffer (numChannels, numSamples);
            juce::MidiBuffer midi;
            juce::Random random (7);
            long position = 0;

            while (running.load())
            {
                fillTone (buffer, position, 0.5f);

                if (automateEveryParameter)
                {
                    orvane::test::AllocationCounter allocationCounter;

                    for (auto* parameter : processor.getParameters())
                        if (parameter != updates.getMeter())
                            parameter->setValueNotifyingHost (random.nextFloat());

                    automationAllocationCount += allocationCounter.getCount();
                }

                {
                    orvane::test::AllocationCounter allocationCounter;
                    orvane::test::LockCounter lockCounter;
                    processor.processBlock (buffer, midi);
                    allocationCount += allocationCounter.getCount();
                    lockCount += lockCounter.getCount();
                }
                ++blockCount;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        OrvaneChannelProcessor& processor;
        const int numChannels, numSamples;
        const bool automateEveryParameter;
        orvane::test::HostMeterUpdates updates { processor, orvane::ParamIDs::compGrMeter };
        std::atomic<bool> running { true };
        std::atomic<long> allocationCount { 0 }, automationAllocationCount { 0 }, lockCount { 0 }, blockCount { 0 };
        std::thread thread;
    };

    void expectRealtimeSafe (const AudioThread& audio)
    {
        EXPECT_GT (audio.blocks(), 0);
        EXPECT_EQ (audio.allocations(), 0);

        if (orvane::test::LockCounter::isActive())
        {
            EXPECT_EQ (audio.extraLocks(), 0);
        }
    }
}

TEST (EditorRobustness, OpenedAndClosedFiftyTimesAtRandomMomentsWhileAudioPlays)
{
    OrvaneChannelProcessor processor;
    setParameter (processor, orvane::ParamIDs::compOn, 1.0f);
    setParameter (processor, orvane::ParamIDs::compThresh, -30.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    AudioThread audio (processor);
    juce::Random random (16);

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto editor = std::make_unique<OrvaneChannelEditor> (processor);

        // Sometimes the view or the size changes while it is open.
        if (random.nextInt (4) == 0)
            editor->toggleCompact();

        if (random.nextInt (4) == 0)
            editor->applyUiSize (100 + 25 * random.nextInt (5));

        // Closed before, during or after its timers' first ticks.
        orvane::test::pumpMessages (random.nextInt (80));
    }

    // The editor that opens last shows the view the toggles left, at 100 %, with
    // meters that follow the audio.
    OrvaneChannelEditor last (processor);
    orvane::test::pumpMessages (300);
    EXPECT_EQ (last.isCompact(), processor.compactView);
    EXPECT_EQ (last.getHeight(), processor.compactView ? OrvaneChannelEditor::compactHeight : OrvaneChannelEditor::fullHeight);
    EXPECT_GT (last.page.vuMeter->getNeedleDb (0), -40.0f);

    audio.stop();
    expectRealtimeSafe (audio);
}

TEST (EditorRobustness, SizesAndViewsChangeWhileAudioPlays)
{
    OrvaneChannelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    AudioThread audio (processor);
    OrvaneChannelEditor editor (processor);

    for (int step = 0; step < 20; ++step)
    {
        editor.applyUiSize (100 + 5 * step);
        editor.toggleCompact();
        orvane::test::pumpMessages (15);
    }

    // 20 toggles: back in the view it started in, at the size last chosen.
    EXPECT_FALSE (editor.isCompact());
    EXPECT_EQ (editor.getScalePercent(), 195);
    EXPECT_EQ (editor.getWidth(), 2972);  // 1524 x 1.95, rounded
    EXPECT_EQ (editor.getHeight(), 1326); // 680 x 1.95
    EXPECT_TRUE (editor.page.eqDisplay.isVisible());

    audio.stop();
    expectRealtimeSafe (audio);
}

TEST (EditorRobustness, CreatedBeforePreparationAndAfterRelease)
{
    OrvaneChannelProcessor processor;

    // Before prepareToPlay: nothing has played, the meters rest.
    {
        OrvaneChannelEditor editor (processor);
        orvane::test::pumpMessages (100);
        EXPECT_LT (editor.page.inMeter.getPeakDb (0), -59.0f);

        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        long position = 0;

        for (int block = 0; block < 40; ++block)
        {
            fillTone (buffer, position, 0.5f);
            processor.processBlock (buffer, midi);
        }

        editor.timerCallback();
        EXPECT_GT (editor.page.inMeter.getPeakDb (0), -12.0f);
    }

    // After releaseResources: opens, ticks and closes as usual.
    processor.releaseResources();
    {
        OrvaneChannelEditor editor (processor);
        orvane::test::pumpMessages (100);
        EXPECT_EQ (editor.getWidth(), OrvaneChannelEditor::logicalWidth);
    }
}

TEST (EditorRobustness, TheProcessorGoesRightAfterItsEditorAndTwoInstancesShowTheirOwnAudio)
{
    // The processor destroyed at once after its editor, with the editor's timers
    // and messages still queued: the queue must find nothing of them.
    {
        auto processor = std::make_unique<OrvaneChannelProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        auto editor = std::make_unique<OrvaneChannelEditor> (*processor);
        editor->toolbar.loadEntry (3);
        editor.reset();
        processor.reset();
        orvane::test::pumpMessages (200);
    }

    // Two instances with editors open at once: each shows its own audio.
    OrvaneChannelProcessor loud, quiet;
    loud.prepareToPlay (sampleRate, blockSize);
    quiet.prepareToPlay (sampleRate, blockSize);
    OrvaneChannelEditor loudEditor (loud), quietEditor (quiet);
    loudEditor.toggleCompact();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long loudPosition = 0, quietPosition = 0;

    for (int block = 0; block < 40; ++block)
    {
        fillTone (buffer, loudPosition, 0.5f);
        loud.processBlock (buffer, midi);
        fillTone (buffer, quietPosition, 0.001f);
        quiet.processBlock (buffer, midi);
    }

    orvane::test::pumpMessages (200);
    EXPECT_GT (loudEditor.page.inMeter.getPeakDb (0), -12.0f);
    EXPECT_LT (quietEditor.page.inMeter.getPeakDb (0), -50.0f);
    EXPECT_TRUE (loudEditor.isCompact());
    EXPECT_FALSE (quietEditor.isCompact());
}

TEST (EditorRobustness, TheHostChangesEverythingWhileTheEditorIsOpen)
{
    OrvaneChannelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    OrvaneChannelEditor editor (processor);

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

    // A host stops playback, releases, changes the rate, the block size and the
    // channel layout, prepares and plays again, with the editor open throughout.
    struct Setting
    {
        double rate;
        int block, channels;
    };

    for (const auto& setting : { Setting { 44100.0, 64, 2 }, Setting { 96000.0, 1024, 1 }, Setting { 192000.0, 17, 2 },
                                 Setting { 22050.0, 512, 1 }, Setting { 48000.0, 256, 2 } })
    {
        processor.releaseResources();
        const auto set = setting.channels == 1 ? mono : stereo;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout)) << setting.channels;
        processor.prepareToPlay (setting.rate, setting.block);

        AudioThread audio (processor, setting.channels, setting.block);
        orvane::test::pumpMessages (150);
        audio.stop();
        expectRealtimeSafe (audio);

        editor.timerCallback();
        const auto isStereo = setting.channels == 2;
        EXPECT_EQ (editor.page.inMeter.isStereo(), isStereo) << setting.rate;
        EXPECT_EQ (editor.page.stWidthKnob->isVisible(), isStereo) << setting.rate;
        EXPECT_GT (editor.page.inMeter.getPeakDb (0), -12.0f) << setting.rate;
    }

    // A state saved in the other view, restored while audio plays: the editor
    // follows it, at its size; a state in this view leaves it as it is.
    {
        AudioThread audio (processor);
        OrvaneChannelProcessor other;
        other.compactView = true;
        setParameter (other, orvane::ParamIDs::outputGain, 4.5f);
        juce::MemoryBlock compactState;
        other.getStateInformation (compactState);

        ASSERT_FALSE (editor.isCompact());
        processor.setStateInformation (compactState.getData(), static_cast<int> (compactState.getSize()));
        orvane::test::pumpMessages (150);
        EXPECT_TRUE (editor.isCompact());
        EXPECT_EQ (editor.getHeight(), OrvaneChannelEditor::compactHeight);
        EXPECT_FALSE (editor.page.eqDisplay.isVisible());
        EXPECT_NEAR (editor.page.outputGainKnob->getSlider().getValue(), 4.5, 0.01);

        other.compactView = false;
        juce::MemoryBlock fullState; // a fresh block: saving appends to what a block holds
        other.getStateInformation (fullState);
        processor.setStateInformation (fullState.getData(), static_cast<int> (fullState.getSize()));
        orvane::test::pumpMessages (150);
        EXPECT_FALSE (editor.isCompact());
        EXPECT_EQ (editor.getHeight(), OrvaneChannelEditor::fullHeight);

        // Every factory program, as a host applies them from its menu.
        for (int program = 0; program < processor.getNumPrograms(); ++program)
        {
            processor.setCurrentProgram (program);
            orvane::test::pumpMessages (20);
        }

        orvane::test::pumpMessages (100);
        audio.stop();
        expectRealtimeSafe (audio);
    }

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == orvane::ParamIDs::outputGain)
        {
            EXPECT_NEAR (editor.page.outputGainKnob->getSlider().getValue(), ranged->convertFrom0to1 (ranged->getValue()), 0.01)
                << "the knob shows the last program's value";
        }

    // Every parameter automated at every block: the editor keeps up and, once
    // the automation stops, shows the last values.
    {
        AudioThread audio (processor, 2, blockSize, true);
        orvane::test::pumpMessages (400);
        audio.stop();
        expectRealtimeSafe (audio);
        EXPECT_EQ (audio.automationAllocations(), 0) << "setting parameters from the audio thread";
    }

    orvane::test::pumpMessages (200);

    for (const auto& [knob, id] : { std::pair { editor.page.outputGainKnob.get(), "outputGain" }, std::pair { editor.page.mfFreqKnob.get(), "mfFreq" },
                                    std::pair { editor.page.compThreshKnob.get(), "compThresh" } })
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (knob->getSlider().getValue(), parameter->convertFrom0to1 (parameter->getValue()), 0.01) << id;
    }
}
