#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RepaintPoll.h"

/**
    A square lamp button with the polarity symbol (a circle crossed by a slash),
    lit amber while the polarity is inverted. A click toggles it; it reads the
    parameter when it paints and polls it every 83 ms,
    repainting on change.
*/
class PolarityDot : public juce::Component,
                    public juce::SettableTooltipClient,
                    private juce::Timer
{
public:
    /** The poll period in milliseconds. */
    static constexpr int repaintMilliseconds = 83;

    /** Binds the button to parameterID. */
    PolarityDot (juce::AudioProcessorValueTreeState& state, const char* parameterID);

    ~PolarityDot() override;

    /** The button and its symbol. */
    void paint (juce::Graphics& g) override;

    /** Any click toggles. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Repaints when the parameter changed elsewhere since the last paint. */
    void timerCallback() override;

    /** True while the polarity is inverted. */
    bool isInverted() const noexcept;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
    RepaintPoll poll { raw };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolarityDot)
};
