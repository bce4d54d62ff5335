#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Binds a slider to a parameter the way the framework's slider attachment does
    (the parameter's range and skew, its value texts, a double-click or Alt-click
    back to the default, every user change sent to the host inside a gesture, a
    change made on the message thread shown at once), except in one respect: a
    change made on another thread is not passed on from that thread. The
    attachment polls the parameter from the message thread instead.

    The framework's attachment is told of every change on the thread that makes
    it; for host automation that is the audio thread, where it posts a message to
    the message queue, which takes the queue's lock and, when a block moves many
    parameters at once, grows the queue's storage. Polling keeps all of that off
    the audio thread: automation reaches the knob within one poll period.
*/
class KnobAttachment : private juce::Slider::Listener,
                       private juce::AudioProcessorParameter::Listener,
                       private juce::Timer
{
public:
    /** The poll period in milliseconds (the editor's meter tick). */
    static constexpr int pollMilliseconds = 33;

    /** Takes the parameter's range, texts and default into the slider, shows the
        current value and starts polling. Both must outlive the attachment. */
    KnobAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);

    ~KnobAttachment() override;

    /** Shows the parameter's value on the slider (with the slider's usual
        notification) if it changed since it was last shown. */
    void refresh();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    float shownValue = -1.0f; // normalised; -1 is no value at all
    bool showingParameter = false, sendingToHost = false;
    bool inGesture = false; // between the slider's drag start and end

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobAttachment)
};
