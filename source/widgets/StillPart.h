#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    How a meter or display of the rack draws what lies beneath its moving parts.

    Alone, a widget draws its still part (frame, scale, labels) whole. On the
    channel page, the page draws the still part into the editor's cached
    background and sets the widget's staticPartDrawnByParent; the editor then
    leaves the widget's moving area out when it copies that background, because
    copying an image costs far more per pixel than filling, and the widget draws
    its still part itself there, clipped to the moving area, which its frame
    fills opaquely. Any widget with paintStaticPart(), movingArea() and the flag.
*/
/** Whether text laid out in this box can touch what the clip lets through:
    laying text out costs far more than drawing nothing, and the still part is
    mostly drawn clipped to a small moving area. The margin covers glyphs that
    reach past the box. */
inline bool textMayShow (const juce::Graphics& g, juce::Rectangle<float> box)
{
    constexpr float glyphOverhang = 4.0f;
    return g.clipRegionIntersects (box.expanded (glyphOverhang).getSmallestIntegerContainer());
}

template <typename Widget>
void paintStillPartBeneath (Widget& widget, juce::Graphics& g)
{
    if (! widget.staticPartDrawnByParent)
    {
        widget.paintStaticPart (g);
        return;
    }

    const juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (juce::RectangleList<int> (widget.movingArea())))
        widget.paintStaticPart (g);
}
