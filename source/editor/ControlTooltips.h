#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{
    /**
        The short help a producer sees when the mouse rests on a control: what the
        control does, then its range as the parameter itself writes it ("-12.0 dB
        to +24.0 dB"), its choices, and what a double-click returns a knob to.

        The ranges and choices are read from the parameter, so they never drift
        from what the host shows; only the sentence saying what a control does is
        written here.
    */
    class ControlTooltips
    {
    public:
        /** What the parameter's control does and its choices, or for a knob, on a
            second line, its range and default. Empty for a parameter no control shows. */
        static juce::String forParameter (const juce::RangedAudioParameter& parameter);

        /** What the control with this parameter ID does, one sentence without the
            range; empty for an unknown ID. */
        static juce::String purpose (const juce::String& parameterID);

    private:
        ControlTooltips() = delete;
    };
} // namespace orvane
