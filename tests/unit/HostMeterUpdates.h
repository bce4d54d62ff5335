#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace orvane::test
{
    /**
        Counts the updates the audio thread makes to the host gain-reduction meter.

        The meter is the one parameter the audio thread sets, through the
        framework's setValueNotifyingHost, which takes the parameter's listener
        lock once per update. Counting the updates tells that lock apart from any
        other in a lock count of the audio thread. Presets applied on the message
        thread set the meter too; only the marked audio thread's updates count.
    */
    class HostMeterUpdates : private juce::AudioProcessorParameter::Listener
    {
    public:
        /** Listens to the processor's meter parameter (found by its ID). */
        HostMeterUpdates (juce::AudioProcessor& processor, const juce::String& meterID);
        ~HostMeterUpdates() override;

        /** Call on the audio thread before its first block. */
        void markAudioThread() noexcept { audio = std::this_thread::get_id(); }

        /** The meter's parameter, or null when the processor has none. */
        juce::AudioProcessorParameter* getMeter() const noexcept { return meter; }

        /** Updates made on the audio thread so far. */
        long count() const noexcept { return updates.load(); }

    private:
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter* meter = nullptr;
        std::atomic<long> updates { 0 };
        std::atomic<std::thread::id> audio {};
    };
} // namespace orvane::test
