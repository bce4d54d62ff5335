#include "widgets/LampButton.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"

namespace
{
    const juce::Colour recess { 0xff090a0c };
    const juce::Colour capTopUnlit { 0xff44484f }, capTopLit { 0xff2b2f35 };
    const juce::Colour capMiddleUnlit { 0xff2c3037 }, capMiddleLit { 0xff202329 };
    const juce::Colour capBottom { 0xff111318 };
    const juce::Colour unlitOutline { 0xff080a0d };

    juce::Colour black (int alpha) { return LampButton::shade (alpha); }
    juce::Colour white (int alpha) { return LampButton::light (alpha); }
} // namespace

juce::Rectangle<float> LampButton::body (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit, juce::Colour lamp)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // The recess the cap sits in, dark above and catching a little light below.
    const auto r0 = juce::jmin (0.2f * h, 3.4f);
    g.setColour (recess);
    g.fillRoundedRectangle (bounds, r0);
    g.setColour (black (0x99));
    g.drawLine (x + r0, y + 0.7f, x + w - r0, y + 0.7f, 1.3f);
    g.setColour (white (0x0d));
    g.drawLine (x + r0, y + h - 0.7f, x + w - r0, y + h - 0.7f, 1.0f);

    // The cap, pressed down a little when lit.
    const auto m = juce::jmax (0.11f * h, 1.6f);
    auto cap = juce::Rectangle<float> (x + m, y + m, juce::jmax (w - 2.0f * m, 0.0f), juce::jmax (h - 2.0f * m, 0.0f));

    if (lit)
        cap = cap.translated (0.0f, 1.7f);

    const auto rc = juce::jmin (0.16f * cap.getHeight(), 2.6f);

    g.setColour (lit ? black (0x47) : black (0x94));
    g.fillRoundedRectangle (cap.translated (0.0f, lit ? 0.5f : 2.4f), rc);

    juce::ColourGradient capBody (lit ? capTopLit : capTopUnlit, 0.0f, cap.getY(), capBottom, 0.0f, cap.getBottom(), false);
    capBody.addColour (0.46, lit ? capMiddleLit : capMiddleUnlit);
    g.setGradientFill (capBody);
    g.fillRoundedRectangle (cap, rc);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path capShape;
        capShape.addRoundedRectangle (cap, rc);
        g.reduceClipRegion (capShape);

        if (lit)
        {
            g.setGradientFill (juce::ColourGradient::vertical (black (0x80), cap.getY(), black (0), cap.getY() + 0.62f * cap.getHeight()));
            g.fillRect (cap);
        }

        g.setGradientFill (juce::ColourGradient::vertical (white (lit ? 0x0f : 0x26), cap.getY(), white (0), cap.getY() + 0.52f * cap.getHeight()));
        g.fillRoundedRectangle (cap.getX() + 0.4f * rc, cap.getY(), cap.getWidth() - 0.8f * rc, 0.52f * cap.getHeight(), 0.6f * rc);

        if (lit)
        {
            const auto centre = cap.getCentre();
            const auto radius = 0.85f * juce::jmax (cap.getWidth(), cap.getHeight());
            juce::ColourGradient glow (lamp.withAlpha (static_cast<juce::uint8> (0x94)), centre.x, centre.y,
                                       lamp.withAlpha (static_cast<juce::uint8> (0)), centre.x + radius, centre.y, true);
            glow.addColour (0.55, lamp.withAlpha (static_cast<juce::uint8> (0x33)));
            g.setGradientFill (glow);
            g.fillRoundedRectangle (cap, rc);
        }
    }

    // The cap's edges: light from above and the left, shade below and on the right.
    g.setColour (white (lit ? 0x0d : 0x42));
    g.drawLine (cap.getX() + rc, cap.getY() + 0.9f, cap.getRight() - rc, cap.getY() + 0.9f, 1.2f);
    g.drawLine (cap.getX() + 0.9f, cap.getY() + rc, cap.getX() + 0.9f, cap.getBottom() - rc, 1.0f);
    g.setColour (black (0x99));
    g.drawLine (cap.getX() + rc, cap.getBottom() - 0.9f, cap.getRight() - rc, cap.getBottom() - 0.9f, 1.2f);
    g.drawLine (cap.getRight() - 0.9f, cap.getY() + rc, cap.getRight() - 0.9f, cap.getBottom() - rc, 1.0f);

    g.setColour (lit ? lamp.withAlpha (static_cast<juce::uint8> (0xc7)) : unlitOutline);
    g.drawRoundedRectangle (cap, rc, 1.0f);

    return cap;
}

void LampButton::text (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> face, bool lit,
                       float maximumWidth, float height)
{
    g.setColour (lit ? Colors::text : Colors::textDim);
    g.setFont (fittedFont (text, maximumWidth, height, lit));
    g.drawText (text, face, juce::Justification::centred, true);
}
