#include "widgets/RackWidget.h"

bool RackWidget::textMayShow (const juce::Graphics& g, juce::Rectangle<float> box)
{
    // Glyphs may reach a little past the box they are laid out in.
    constexpr float glyphOverhang = 4.0f;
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
