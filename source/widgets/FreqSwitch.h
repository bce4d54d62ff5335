#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RepaintPoll.h"

/**
    Two lamp buttons side by side for a two-state parameter (left lit when off,
    right lit when on), with an optional caption underneath. It reads the
    parameter when it paints and polls it every 66 ms (repainting on change), so automation and presets
    show without notification.
*/
class FreqSwitch : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::Timer
{
public:
    /** The poll period in milliseconds. */
    static constexpr int repaintMilliseconds = 66;

    /** Binds the switch to parameterID; an empty caption leaves the whole height to the buttons. */
    FreqSwitch (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                const juce::String& leftText, const juce::String& rightText, const juce::String& captionText);

    ~FreqSwitch() override;

    /** The two buttons and the caption. */
    void paint (juce::Graphics& g) override;

    /** A click right of the middle switches on, anywhere else off. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Repaints when the parameter changed elsewhere since the last paint. */
    void timerCallback() override;

    /** The normalised value a click at x sets on a switch width pixels wide. */
    static float valueForClick (float x, int width) noexcept;

    /** The rectangles of the two buttons (left, right) for the current size. */
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> buttonAreas() const;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
    RepaintPoll poll { raw };
    juce::String left, right, caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqSwitch)
};
