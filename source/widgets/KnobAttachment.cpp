#include "widgets/KnobAttachment.h"

#include "processor/ParameterEdit.h"

KnobAttachment::KnobAttachment (juce::RangedAudioParameter& p, juce::Slider& s) : parameter (p), slider (s)
{
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return static_cast<double> (p.convertFrom0to1 (p.getValueForText (text))); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 (static_cast<float> (value)), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider works in the parameter's own units through the parameter's
    // mapping, so skew and steps are the parameter's.
    auto range = p.getNormalisableRange();
    auto from0To1 = [range] (double start, double end, double normalised) mutable {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertFrom0to1 (static_cast<float> (normalised)));
    };
    auto to0To1 = [range] (double start, double end, double value) mutable {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertTo0to1 (static_cast<float> (value)));
    };
    auto snap = [range] (double start, double end, double value) mutable {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.snapToLegalValue (static_cast<float> (value)));
    };

    slider.setNormalisableRange ({ static_cast<double> (range.start), static_cast<double> (range.end), std::move (from0To1), std::move (to0To1), std::move (snap) });
    refresh();
    slider.addListener (this);
    parameter.addListener (this);
    startTimer (pollMilliseconds);
}

KnobAttachment::~KnobAttachment()
{
    stopTimer();

    // A knob taken away in mid-drag (the editor closed under the mouse) still
    // closes the gesture it opened.
    if (inGesture)
        parameter.endChangeGesture();

    parameter.removeListener (this);
    slider.removeListener (this);
}

void KnobAttachment::parameterValueChanged (int, float)
{
    // On any other thread nothing is touched: the poll shows the change.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (! sendingToHost)
        refresh();
}

void KnobAttachment::refresh()
{
    const auto value = parameter.getValue();

    if (value == shownValue)
        return;

    shownValue = value;
    const juce::ScopedValueSetter<bool> showing (showingParameter, true);
    slider.setValue (parameter.convertFrom0to1 (value), juce::sendNotificationSync);
}

void KnobAttachment::timerCallback()
{
    refresh();
}

void KnobAttachment::sliderValueChanged (juce::Slider*)
{
    if (showingParameter)
        return;

    const auto value = parameter.convertTo0to1 (static_cast<float> (slider.getValue()));

    if (parameter.getValue() != value)
    {
        const juce::ScopedValueSetter<bool> sending (sendingToHost, true);

        // A drag, the wheel and the double-click reset come inside the slider's
        // drag notifications; a change without one (a key press) is a whole
        // gesture of its own.
        if (inGesture)
            parameter.setValueNotifyingHost (value);
        else
            orvane::ParameterEdit::set (parameter, value);
    }

    // What the user set is what the slider shows: no echo from the next poll.
    shownValue = parameter.getValue();
}

void KnobAttachment::sliderDragStarted (juce::Slider*)
{
    inGesture = true;
    parameter.beginChangeGesture();
}

void KnobAttachment::sliderDragEnded (juce::Slider*)
{
    parameter.endChangeGesture();
    inGesture = false;
}
