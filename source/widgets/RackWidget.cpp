#include "widgets/RackWidget.h"

bool RackWidget::textMayShow (const juce::Graphics& g, juce::Rectangle<float> box)
{
    // The labels' glyphs (digits, signs, capitals) stay inside the box they
    // are laid out in; their smoothed edges may reach one pixel past it.
    constexpr float glyphOverhang = 1.0f;
    return g.clipRegionIntersects (box.expanded (glyphOverhang).getSmallestIntegerContainer());
}

void RackWidget::paintStillPartBeneath (juce::Graphics& g)
{
    pendingRepaint.clear();

    if (! staticPartDrawnByParent)
    {
        paintStaticPart (g);
        return;
    }

    const juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (movingArea()))
        paintStaticPart (g);
}

void RackWidget::repaintMovingArea()
{
    for (const auto& r : movingArea())
        repaintPart (r);
}

void RackWidget::repaintPart (juce::Rectangle<int> area)
{
    pendingRepaint.add (area);
    repaint (area);
}
