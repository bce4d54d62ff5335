#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The layout the bar meters share: a dark frame, a readout strip on top, a scale
    column on the right, a label strip at the bottom and one or two bars.
*/
struct MeterGeometry
{
    /** Works the layout out for a meter of this size with this many bars (1 or 2). */
    MeterGeometry (int width, int height, int barCount);

    /** Width and height of the inner area, which starts at (5, 5). */
    float innerWidth, innerHeight;

    /** Height of the readout strip, width of the scale column, height of the label strip. */
    float readoutHeight, scaleWidth, labelHeight;

    /** Top and height of the bars. */
    float barTop, barHeight;

    /** The bar of channel index (0 or 1). */
    juce::Rectangle<float> bar (int index) const noexcept;

    /** Everything a new reading changes: the readout strip and the bars (with
        the hold marker's overhang); the scale column and the label stay put. */
    juce::RectangleList<int> movingArea() const;

    /** The rows of a bar from one height to another (in the meter's
        coordinates), with the hold marker's overhang and the antialiased edges
        around them: what a reading moving between the two changes. */
    juce::Rectangle<int> barRows (int index, float y1, float y2) const;

    /** The readout strip at the top. */
    juce::Rectangle<int> readoutStrip() const;

    /** The fraction a value takes of a scale from bottom to top, clamped to 0...1. */
    static float fraction (float value, float bottom, float top) noexcept;

    /** Fills a rounded rectangle with the current colour, the same pixels as
        Graphics::fillRoundedRectangle, but the rows between its corners as a
        plain rectangle: a widget that repaints a small moving area 30 times a
        second would otherwise trace and clip the whole shape each time. */
    static void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner);

    /** Draws the dark frame the meters and the displays of the rack sit in. */
    static void paintFrame (juce::Graphics& g, int width, int height);

    /** Draws a scale label with its vertical centre at y. */
    void paintScaleLabel (juce::Graphics& g, const juce::String& text, float y) const;

    /** Draws the meter's label in the bottom strip. */
    void paintLabel (juce::Graphics& g, const juce::String& text) const;

private:
    int bars;
    float barsWidth;
};
