#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    A line of text laid out once and drawn on every repaint, with the same
    pixels as Graphics::drawText (without ellipses). drawText looks the layout up
    in a shared cache on every call, comparing fonts, texts and boxes, which for
    a label drawn under a display's 30 repaints a second costs more than the
    drawing; this keeps its own and lays the text out again only when the text,
    the box, the font or the justification change.
*/
class LaidOutText
{
public:
    /** An empty layout, made at the first draw(). */
    LaidOutText() = default;

    /** Draws the text in the box with the graphics' current font and colour. */
    void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification justification);

private:
    juce::GlyphArrangement glyphs;
    juce::String laidOutText;
    juce::Rectangle<float> laidOutBox;
    juce::Font laidOutFont;
    juce::Justification laidOutJustification { 0 };
    bool laidOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaidOutText)
};
