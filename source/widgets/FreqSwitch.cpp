#include "widgets/FreqSwitch.h"

#include "processor/ParameterEdit.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/LampButton.h"

namespace
{
    constexpr float captionHeight = 13.0f;
    constexpr float captionGap = 5.0f;
    constexpr float buttonGap = 3.0f;
} // namespace

FreqSwitch::FreqSwitch (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                        const juce::String& leftText, const juce::String& rightText, const juce::String& captionText)
    : parameter (state.getParameter (parameterID)),
      raw (state.getRawParameterValue (parameterID)),
      left (leftText),
      right (rightText),
      caption (captionText)
{
    startTimer (repaintMilliseconds);
}

FreqSwitch::~FreqSwitch()
{
    stopTimer();
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> FreqSwitch::buttonAreas() const
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);
    area.setSize (juce::jmax (area.getWidth(), 0.0f), juce::jmax (area.getHeight(), 0.0f));

    if (caption.isNotEmpty())
    {
        area.removeFromBottom (juce::jmin (captionHeight, area.getHeight()));
        area.removeFromBottom (juce::jmin (captionGap, area.getHeight()));
    }

    const auto half = (area.getWidth() - buttonGap) / 2.0f;
    return { { area.getX(), area.getY(), half, area.getHeight() },
             { area.getRight() - half, area.getY(), half, area.getHeight() } };
}

void FreqSwitch::paint (juce::Graphics& g)
{
    poll.painted();
    if (caption.isNotEmpty())
    {
        auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (Colors::textDim);
        g.setFont (cbcFont (11.0f, false));
        g.drawText (caption, area.removeFromBottom (juce::jmin (captionHeight, juce::jmax (area.getHeight(), 0.0f))),
                    juce::Justification::centred, true);
    }

    const auto on = isSwitchedOn (raw);
    const auto [leftArea, rightArea] = buttonAreas();

    const auto drawButton = [&g] (juce::Rectangle<float> bounds, bool lit, const juce::String& text) {
        const auto face = LampButton::body (g, bounds, lit, Colors::accent);
        LampButton::text (g, text, face, lit, 0.8f * face.getWidth(), juce::jlimit (9.0f, 12.0f, 0.5f * face.getHeight()));
    };

    drawButton (leftArea, ! on, left);
    drawButton (rightArea, on, right);
}

float FreqSwitch::valueForClick (float x, int width) noexcept
{
    return x > static_cast<float> (width) / 2.0f ? 1.0f : 0.0f;
}

void FreqSwitch::mouseDown (const juce::MouseEvent& event)
{
    if (parameter == nullptr)
        return;

    orvane::ParameterEdit::set (*parameter, valueForClick (event.position.x, getWidth()));
    repaint();
}

void FreqSwitch::timerCallback()
{
    if (poll.changed())
        repaint();
}
