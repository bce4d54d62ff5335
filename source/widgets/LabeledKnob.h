#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/KnobAttachment.h"

#include <memory>

/**
    A rotary knob bound to one parameter, with a caption underneath.

    The caption shows the control's name in the dim text colour. Whenever the value
    changes, or the knob is clicked, it shows the parameter's value text at full
    brightness for about 1.8 s, fades out, and fades the name back in: about 2.4 s
    in all. The look-and-feel draws the knob; the slider's "filmstrip" property
    chooses the strip.
*/
class LabeledKnob : public juce::Component,
                    public juce::SettableTooltipClient,
                    private juce::Timer
{
public:
    /** The caption's states. */
    enum FadeState
    {
        Idle = 0,
        Holding = 1,
        FadingOut = 2,
        FadingIn = 3
    };

    /** Ticks of 33 ms the value stays on show before it fades (about 1.8 s). */
    static constexpr int holdTicks = 54;

    /** The caption's timer period in milliseconds. */
    static constexpr int tickMilliseconds = 33;

    /** Binds a knob to the parameter parameterID of the state, with this caption. An
        accent colour that is not fully transparent becomes the slider's fill colour. */
    LabeledKnob (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                 const juce::String& nameText, juce::Colour accent);

    /** Stops the caption's timer and releases the attachment before the slider goes. */
    ~LabeledKnob() override;

    /** Shows the value text at full brightness and (re)starts the hold. */
    void flashValue();

    /** A click on the knob shows its value even when it does not change it. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Caption along the bottom (at most 15 pixels), the slider above it. */
    void resized() override;

    /** The tooltip of the whole knob: the rotary control and its caption show it. */
    void setTooltip (const juce::String& newTooltip) override;

    /** Changes the name; while a value is on show the new name appears when the flash ends. */
    void setLabelText (const juce::String& newName);

    /** One step of the caption's fade. */
    void timerCallback() override;

    /** The rotary control. */
    juce::Slider& getSlider() noexcept { return slider; }

    /** The caption under it. */
    juce::Label& getCaption() noexcept { return caption; }

    /** The caption's state. */
    FadeState getFadeState() const noexcept { return fadeState; }

    /** The ticks of the hold still to come. */
    int getHoldTicks() const noexcept { return holdTicksLeft; }

    /** The caption's current opacity, 0 to 1. */
    float getCaptionAlpha() const noexcept { return captionAlpha; }

    /** The caption shown when the knob is idle. */
    const juce::String& getNameText() const noexcept { return nameText; }

    /** True while the caption's timer runs. */
    bool isFading() const noexcept { return isTimerRunning(); }

private:
    void showName();

    juce::Slider slider;
    juce::String nameText;
    juce::Label caption;
    FadeState fadeState = Idle;
    int holdTicksLeft = 0;
    float captionAlpha = 1.0f;
    std::unique_ptr<KnobAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
