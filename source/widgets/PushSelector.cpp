#include "widgets/PushSelector.h"

#include "processor/ParameterEdit.h"

#include "widgets/LampButton.h"

#include <cmath>

namespace
{
    constexpr float buttonGap = 3.0f;
    constexpr float smallestLabelHeight = 9.0f;
} // namespace

PushSelector::PushSelector (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                            const juce::StringArray& choiceLabels, juce::Colour accentColour,
                            const juce::Array<juce::Colour>& choiceColours)
    : parameter (dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID))),
      raw (state.getRawParameterValue (parameterID)),
      labels (choiceLabels),
      accent (accentColour),
      colours (choiceColours)
{
    startTimer (repaintMilliseconds);
}

PushSelector::~PushSelector()
{
    stopTimer();
}

int PushSelector::selectedIndex() const noexcept
{
    return raw != nullptr ? static_cast<int> (raw->load() + 0.5f) : 0;
}

void PushSelector::paint (juce::Graphics& g)
{
    poll.painted();
    const auto n = juce::jmax (labels.size(), 1);
    const auto cellWidth = (static_cast<float> (getWidth()) - buttonGap * static_cast<float> (n - 1)) / static_cast<float> (n);
    const auto selected = selectedIndex();

    for (int i = 0; i < n; ++i)
    {
        const auto bounds = juce::Rectangle<float> (static_cast<float> (i) * (cellWidth + buttonGap), 0.0f,
                                                    cellWidth, static_cast<float> (getHeight()));
        const auto lit = i == selected;
        const auto face = LampButton::body (g, bounds, lit, i < colours.size() ? colours[i] : accent);
        const auto height = juce::jmin (juce::jmax (0.52f * face.getHeight(), smallestLabelHeight), maximumLabelHeight);
        LampButton::text (g, labels[i], face, lit, 0.8f * face.getWidth(), height);
    }
}

int PushSelector::indexForClick (float x, int width, int count) noexcept
{
    if (count <= 0 || width <= 0)
        return 0;

    const auto index = static_cast<int> (std::floor (x / (static_cast<float> (width) / static_cast<float> (count))));
    return juce::jlimit (0, count - 1, index);
}

void PushSelector::mouseDown (const juce::MouseEvent& event)
{
    if (parameter == nullptr || labels.isEmpty())
        return;

    const auto index = indexForClick (event.position.x, getWidth(), labels.size());
    orvane::ParameterEdit::set (*parameter, parameter->convertTo0to1 (static_cast<float> (index)));
    repaint();
}

void PushSelector::timerCallback()
{
    if (poll.changed())
        repaint();
}
