#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Pictures of components for the GUI tests, made without a display: a component
    is painted into an image through the framework's snapshot, the image is kept as
    a PNG beside the test binary (pictures/<name>.png, for a person to look at),
    and chosen pixels or regions are compared with the colours they must have.
*/
namespace pictures
{
    /** Paints the component and its children into a new ARGB image, at scale times
        its size (2 gives the picture a 200 % interface would show). */
    juce::Image render (juce::Component& component, float scale = 1.0f);

    /** Writes the image as pictures/<name>.png next to the test binary and returns
        the file; the folder is made on first use. */
    juce::File save (const juce::Image& image, const juce::String& name);

    /** Renders, saves at 100 % and, when alsoDouble is true, at 200 % as <name>@2x;
        returns the 100 % picture. */
    juce::Image snapshot (juce::Component& component, const juce::String& name, bool alsoDouble = true);

    /** True when every channel of the two colours (alpha included) differs by at
        most tolerance. */
    bool near (juce::Colour actual, juce::Colour expected, int tolerance);

    /** The largest channel difference between two colours, alpha included. */
    int distance (juce::Colour a, juce::Colour b);

    /** The number of pixels of the region that satisfy the predicate. */
    int count (const juce::Image& image, juce::Rectangle<int> region,
               const std::function<bool (juce::Colour)>& predicate);

    /** The mean colour of the region (each channel averaged, alpha included). */
    juce::Colour mean (const juce::Image& image, juce::Rectangle<int> region);

    /** A printable description of a colour for failure messages, e.g. "ff4fae78". */
    std::string describe (juce::Colour colour);
} // namespace pictures
