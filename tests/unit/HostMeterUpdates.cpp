/*
 * Finds the processor's parameter with the given ID and counts its value changes made on the
 * thread that markAudioThread recorded.
 */
#include "unit/HostMeterUpdates.h"

namespace orvane::test
{
    // If several parameters share the ID, the last one found is kept; with none, nothing is ever
    // counted.
    HostMeterUpdates::HostMeterUpdates (juce::AudioProcessor& processor, const juce::String& meterID)
    {
        // Registered with the processor, outside the parameter state.
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == meterID)
                meter = parameter;

        if (meter != nullptr)
            meter->addListener (this);
    }

    HostMeterUpdates::~HostMeterUpdates()
    {
        if (meter != nullptr)
            meter->removeListener (this);
    }

    void HostMeterUpdates::parameterValueChanged (int, float)
    {
        // Until markAudioThread runs, audio holds the default id, which matches no thread, so
        // nothing counts.
        if (std::this_thread::get_id() == audio.load())
            ++updates;
    }
} // namespace orvane::test
