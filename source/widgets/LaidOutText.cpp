#include "widgets/LaidOutText.h"

void LaidOutText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification justification)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return;

    const auto& font = g.getCurrentFont();

    if (! laidOut || text != laidOutText || box != laidOutBox || font != laidOutFont || justification != laidOutJustification)
    {
        // The layout Graphics::drawText makes.
        glyphs.clear();
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), false);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification);
        laidOutText = text;
        laidOutBox = box;
        laidOutFont = font;
        laidOutJustification = justification;
        laidOut = true;
    }

    glyphs.draw (g);
}
