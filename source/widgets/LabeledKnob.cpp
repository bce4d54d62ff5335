#include "widgets/LabeledKnob.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"

namespace
{
    // The caption is at most this high; its font is 3 pixels less than the caption
    // (never less than 10).
    constexpr int captionMaxHeight = 15;
    constexpr int captionFontMinBase = 13;
    constexpr int captionFontInset = 3;

    // The caption fades out, and the name in, by this much opacity per tick.
    constexpr float fadeStep = 0.1f;
} // namespace

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                          const juce::String& name, juce::Colour accent)
    : nameText (name)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (accent.getAlpha() != 0)
        slider.setColour (juce::Slider::rotarySliderFillColourId, accent);

    addAndMakeVisible (slider);

    caption.setText (nameText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, Colors::textDim);
    addAndMakeVisible (caption);

    // Our own attachment rather than the framework's: it polls the parameter, so
    // host automation does no work for the knob on the audio thread.
    if (auto* parameter = state.getParameter (parameterID))
        attachment = std::make_unique<KnobAttachment> (*parameter, slider);

    // Clicks on the knob image land on the slider (or its children); the knob hears
    // them too, so a click shows the value.
    slider.addMouseListener (this, true);

    // Set after the attachment, so that taking the parameter's value is no flash.
    slider.onValueChange = [this] { flashValue(); };
}

void LabeledKnob::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
    caption.setTooltip (newTooltip);
}

LabeledKnob::~LabeledKnob()
{
    stopTimer();
    slider.removeMouseListener (this);
    attachment.reset();
}

void LabeledKnob::flashValue()
{
    caption.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, Colors::text);
    caption.setAlpha (1.0f);
    captionAlpha = 1.0f;
    fadeState = Holding;
    holdTicksLeft = holdTicks;

    // A running timer keeps its phase: a knob turned continuously must not starve it.
    if (! isTimerRunning())
        startTimer (tickMilliseconds);
}

void LabeledKnob::mouseDown (const juce::MouseEvent&)
{
    flashValue();
}

void LabeledKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = juce::jmin (h, captionMaxHeight);

    caption.setBounds (0, h - c, w, c);

    const auto font = cbcFont (static_cast<float> (juce::jmax (c, captionFontMinBase) - captionFontInset), true);

    if (caption.getFont() != font)
        caption.setFont (font);

    slider.setBounds (0, 0, w, h - c);
}

void LabeledKnob::setLabelText (const juce::String& newName)
{
    nameText = newName;

    if (fadeState == Idle)
        showName();
}

void LabeledKnob::showName()
{
    caption.setText (nameText, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, Colors::textDim);
}

void LabeledKnob::timerCallback()
{
    switch (fadeState)
    {
        case Holding:
            if (holdTicksLeft-- <= 1)
                fadeState = FadingOut;
            break;

        case FadingOut:
            captionAlpha -= fadeStep;

            if (captionAlpha <= 0.0f)
            {
                captionAlpha = 0.0f;
                showName();
                fadeState = FadingIn;
            }

            caption.setAlpha (juce::jmax (captionAlpha, 0.0f));
            break;

        case FadingIn:
            captionAlpha += fadeStep;

            if (captionAlpha >= 1.0f)
            {
                captionAlpha = 1.0f;
                caption.setAlpha (1.0f);
                fadeState = Idle;
                stopTimer();
            }
            else
            {
                caption.setAlpha (captionAlpha);
            }
            break;

        case Idle:
        default:
            stopTimer();
            break;
    }
}
