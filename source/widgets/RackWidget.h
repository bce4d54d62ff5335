#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A meter or display of the channel page's upper rack: a still part (frame,
    scale, labels) and a moving area that changes with every reading.

    Alone, the widget draws its still part whole under what moves. On the channel
    page, the page draws the still part into the editor's cached background and
    sets staticPartDrawnByParent; the editor then leaves the moving area out when
    it copies that background, because copying an image costs far more per pixel
    than filling, and the widget draws its still part itself there, clipped to the
    moving area, which its frame fills opaquely. Each reading repaints only the
    moving area.
*/
class RackWidget : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** Draws what does not move: frame, scale, labels. */
    virtual void paintStaticPart (juce::Graphics& g) = 0;

    /** What a new reading changes, and so what the widget repaints and, once the
        page draws the still part, fills whole. */
    virtual juce::RectangleList<int> movingArea() const = 0;

    /** What updates have asked to repaint since the last paint. A reading
        repaints only the parts of the moving area it changed. */
    const juce::RectangleList<int>& getPendingRepaint() const noexcept { return pendingRepaint; }

    /** Set by the page once it draws the still part in this widget's stead. */
    bool staticPartDrawnByParent = false;

    /** Whether text laid out in this box can touch what the clip lets through:
        laying text out costs far more than drawing nothing, and the still part
        is mostly drawn clipped to a small moving area. */
    static bool textMayShow (const juce::Graphics& g, juce::Rectangle<float> box);

protected:
    /** The start of each paint: the still part, whole or within the moving area. */
    void paintStillPartBeneath (juce::Graphics& g);

    /** Repaints the moving area. */
    void repaintMovingArea();

    /** Repaints a part of the moving area. */
    void repaintPart (juce::Rectangle<int> area);

private:
    juce::RectangleList<int> pendingRepaint;
};
