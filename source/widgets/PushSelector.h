#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RepaintPoll.h"

/**
    A row of lamp buttons for a choice parameter, one per choice, the selected one
    lit in its own colour (or the accent). It reads the parameter when it paints
    and polls it every 83 ms,
    repainting on change.
*/
class PushSelector : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    /** The poll period in milliseconds. */
    static constexpr int repaintMilliseconds = 83;

    /** The largest label height in pixels. */
    static constexpr float maximumLabelHeight = 10.0f;

    /** Binds the selector to the choice parameter parameterID. Choices without a
        colour of their own in choiceColours light in the accent colour. */
    PushSelector (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                  const juce::StringArray& labels, juce::Colour accent, const juce::Array<juce::Colour>& choiceColours);

    ~PushSelector() override;

    /** The buttons, the selected one lit. */
    void paint (juce::Graphics& g) override;

    /** Selects the choice whose equal share of the width was clicked. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Repaints when the parameter changed elsewhere since the last paint. */
    void timerCallback() override;

    /** The choice a click at x selects on a selector width pixels wide with count
        choices (clamped to the last). */
    static int indexForClick (float x, int width, int count) noexcept;

    /** The selected choice: the raw value rounded half up, 0 without a parameter. */
    int selectedIndex() const noexcept;

private:
    juce::AudioParameterChoice* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
    RepaintPoll poll { raw };
    juce::StringArray labels;
    juce::Colour accent;
    juce::Array<juce::Colour> colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushSelector)
};
