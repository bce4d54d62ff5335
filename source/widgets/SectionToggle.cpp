#include "widgets/SectionToggle.h"

#include "processor/ParameterEdit.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/LampButton.h"

namespace
{
    juce::Colour black (int alpha) { return LampButton::shade (alpha); }
    juce::Colour white (int alpha) { return LampButton::light (alpha); }

    const juce::Colour slot { 0xff0a0b0d };
    const juce::Colour slotEdgeOff { 0xff202329 };
    const juce::Colour knobTop { 0xff52565e }, knobMiddle { 0xff353a41 }, knobBottom { 0xff191c21 };
    const juce::Colour socket { 0xff090a0c };
    const juce::Colour ledOffTop { 0xff2b2e35 }, ledOffBottom { 0xff15171b };
} // namespace

SectionToggle::SectionToggle (juce::AudioProcessorValueTreeState& state, const char* parameterID, juce::Colour accentColour,
                              const juce::String& labelText, Style toggleStyle)
    : parameter (state.getParameter (parameterID)),
      raw (state.getRawParameterValue (parameterID)),
      accent (accentColour),
      label (labelText),
      style (toggleStyle)
{
    startTimer (repaintMilliseconds);
}

SectionToggle::~SectionToggle()
{
    stopTimer();
}

bool SectionToggle::isOn() const noexcept
{
    return isSwitchedOn (raw);
}

void SectionToggle::paint (juce::Graphics& g)
{
    poll.painted();
    if (style == Style::Slide)
        paintSlide (g, isOn());
    else
        paintLed (g, isOn());
}

void SectionToggle::paintSlide (juce::Graphics& g, bool on)
{
    const auto w = static_cast<float> (juce::jmax (getWidth() - 2, 0));
    const auto h = static_cast<float> (juce::jmax (getHeight() - 2, 0));

    // The slot.
    const auto r0 = juce::jmin (0.2f * h, 3.2f);
    g.setColour (black (0x61));
    g.fillRoundedRectangle (1.0f, 2.2f, w, h, r0);
    g.setColour (slot);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, r0);
    g.setColour (black (0x99));
    g.drawLine (1.0f + r0, 1.8f, w + 1.0f - r0, 1.8f, 1.2f);

    if (on)
    {
        const auto glow = 0.22f * h;
        const auto inner = juce::Rectangle<float> (glow + 1.0f, glow + 1.0f, w - 2.0f * glow, h - 2.0f * glow);
        const auto r1 = juce::jmin (0.32f * inner.getHeight(), 2.2f);
        g.setColour (accent.withAlpha (static_cast<juce::uint8> (0x4c)));
        g.fillRoundedRectangle (inner, r1);

        const auto centre = inner.getCentre();
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (static_cast<juce::uint8> (0x8c)), centre.x, centre.y,
                                                 accent.withAlpha (static_cast<juce::uint8> (0)),
                                                 centre.x + (inner.getWidth() + inner.getHeight()) / 2.0f, centre.y, true));
        g.fillRoundedRectangle (inner, r1);
    }

    // The sliding cap, at the left when off and the right when on.
    const auto capHeight = h - 2.0f;
    const auto cap = juce::Rectangle<float> (on ? 0.45f * w - 0.5f : 2.5f, 2.0f, 0.55f * w, capHeight);
    const auto rk = juce::jmin (0.2f * capHeight, 2.4f);

    g.setColour (black (0x8c));
    g.fillRoundedRectangle (cap.translated (0.6f, 1.3f), rk);

    juce::ColourGradient body (knobTop, 0.0f, 2.0f, knobBottom, 0.0f, h, false);
    body.addColour (0.5, knobMiddle);
    g.setGradientFill (body);
    g.fillRoundedRectangle (cap, rk);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path capShape;
        capShape.addRoundedRectangle (cap, rk);
        g.reduceClipRegion (capShape);
        g.setGradientFill (juce::ColourGradient::vertical (white (0x33), cap.getY(), white (0), cap.getY() + capHeight / 2.0f));
        g.fillRoundedRectangle (cap.getX() + 0.4f * rk, 2.0f, cap.getWidth() - 0.8f * rk, capHeight / 2.0f, 0.6f * rk);
    }

    g.setColour (black (0x4c));
    const auto gripTop = 2.0f + 0.3f * capHeight, gripBottom = h - 0.3f * capHeight;

    for (const auto offset : { -0.16f, 0.0f, 0.16f })
    {
        const auto gx = cap.getCentreX() + offset * cap.getWidth();
        g.drawLine (gx, gripTop, gx, gripBottom, 1.0f);
    }

    g.setColour (black (0x8c));
    g.drawRoundedRectangle (cap, rk, 0.8f);
    g.setColour (on ? accent.withAlpha (static_cast<juce::uint8> (0x8c)) : slotEdgeOff);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, r0, 1.0f);
}

void SectionToggle::paintLed (juce::Graphics& g, bool on)
{
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, static_cast<float> (juce::jmax (getWidth() - 2, 0)),
                                              static_cast<float> (juce::jmax (getHeight() - 2, 0)));
    const auto face = LampButton::body (g, area, on, accent);

    const auto r = juce::jlimit (2.2f, 4.0f, 0.16f * face.getHeight());
    const auto centre = juce::Point<float> (face.getX() + 0.55f * face.getHeight(), face.getY() + 0.5f * face.getHeight());
    const auto circle = [centre] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre); };

    g.setColour (socket);
    g.fillEllipse (circle (1.55f * r));
    g.setColour (black (0xa6));
    g.drawEllipse (circle (1.55f * r), 0.9f);

    if (on)
    {
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (static_cast<juce::uint8> (0xa6)), centre.x, centre.y,
                                                 accent.withAlpha (static_cast<juce::uint8> (0)), centre.x + 2.8f * r, centre.y, true));
        g.fillEllipse (circle (2.8f * r));
    }

    g.setGradientFill (juce::ColourGradient (on ? accent.brighter (0.55f) : ledOffTop, centre.x, centre.y - 0.5f * r,
                                             on ? accent.darker (0.35f) : ledOffBottom, centre.x, centre.y + r, false));
    g.fillEllipse (circle (r));

    if (on)
    {
        g.setColour (white (0xd9));
        g.fillEllipse (centre.x - 0.36f * r, centre.y - 0.58f * r, 0.66f * r, 0.66f * r);
    }

    g.setColour (black (0x8c));
    g.drawEllipse (circle (r), 0.8f);

    const auto textArea = juce::Rectangle<float> (face.getX() + face.getHeight(), face.getY(),
                                                  juce::jmax (face.getWidth() - face.getHeight() - 4.0f, 0.0f), face.getHeight());
    g.setColour (on ? Colors::text : Colors::textDim);
    g.setFont (fittedFont (label, 0.92f * textArea.getWidth(), juce::jlimit (10.0f, 12.0f, 0.52f * face.getHeight()), on));
    g.drawText (label, textArea, juce::Justification::centred, true);
}

void SectionToggle::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;

    orvane::ParameterEdit::set (*parameter, isOn() ? 0.0f : 1.0f);
    repaint();
}

void SectionToggle::timerCallback()
{
    if (poll.changed())
        repaint();
}
