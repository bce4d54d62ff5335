#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RepaintPoll.h"

/**
    An on/off control for a boolean parameter: a slide switch whose slot glows
    when on (the section switches), or a lamp button with an LED and a label (the
    stereo link). It reads the parameter when it paints and polls it every 83 ms,
    repainting on change.
*/
class SectionToggle : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
{
public:
    /** How the toggle is drawn. */
    enum class Style
    {
        Slide,
        Led
    };

    /** The poll period in milliseconds. */
    static constexpr int repaintMilliseconds = 83;

    /** Binds the toggle to parameterID. */
    SectionToggle (juce::AudioProcessorValueTreeState& state, const char* parameterID, juce::Colour accent,
                   const juce::String& labelText, Style style);

    ~SectionToggle() override;

    /** The slide switch or the LED button. */
    void paint (juce::Graphics& g) override;

    /** Any click toggles. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Repaints when the parameter changed elsewhere since the last paint. */
    void timerCallback() override;

    /** True when the parameter is on. */
    bool isOn() const noexcept;

private:
    void paintSlide (juce::Graphics& g, bool on);
    void paintLed (juce::Graphics& g, bool on);

    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
    RepaintPoll poll { raw };
    juce::Colour accent;
    juce::String label;
    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionToggle)
};
