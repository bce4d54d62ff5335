#include "widgets/PolarityDot.h"

#include "processor/ParameterEdit.h"

#include "editor/Colors.h"
#include "widgets/LampButton.h"

PolarityDot::PolarityDot (juce::AudioProcessorValueTreeState& state, const char* parameterID)
    : parameter (state.getParameter (parameterID)),
      raw (state.getRawParameterValue (parameterID))
{
    startTimer (repaintMilliseconds);
}

PolarityDot::~PolarityDot()
{
    stopTimer();
}

bool PolarityDot::isInverted() const noexcept
{
    return isSwitchedOn (raw);
}

void PolarityDot::paint (juce::Graphics& g)
{
    poll.painted();
    const auto inner = getLocalBounds().toFloat().reduced (2.0f);
    const auto side = juce::jmax (juce::jmin (inner.getWidth(), inner.getHeight()), 0.0f);
    const auto lit = isInverted();
    const auto face = LampButton::body (g, juce::Rectangle<float> (side, side).withCentre (inner.getCentre()), lit, Colors::amber);

    const auto r = 0.21f * juce::jmin (face.getWidth(), face.getHeight());
    const auto c = face.getCentre();
    constexpr float thickness = 1.4f;

    g.setColour (lit ? Colors::amber.brighter (0.2f) : Colors::textDim);
    g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c), thickness);
    g.drawLine (c.x - r, c.y + r, c.x + r, c.y - r, thickness);
}

void PolarityDot::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;

    orvane::ParameterEdit::set (*parameter, isInverted() ? 0.0f : 1.0f);
    repaint();
}

void PolarityDot::timerCallback()
{
    if (poll.changed())
        repaint();
}
