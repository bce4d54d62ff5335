#include "widgets/MeterGeometry.h"
#include "widgets/RackWidget.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/CachedLayer.h"

#include <cmath>

namespace
{
    // The inner area starts this far in from the component's corner; the bars a
    // little further, below the readout strip.
    constexpr float innerInset = 5.0f;
    constexpr float barInset = 7.0f;
    constexpr float barGap = 3.0f;
    constexpr float scaleLabelHeight = 14.0f;

    // The hold marker sits one pixel above the value it marks, and antialiased
    // edges reach into the next pixel.
    constexpr int markerOverhang = 2;

    const juce::Colour frameFill { 0xff0a0c0f };
    const juce::Colour frameEdge { 0xff34383f };
} // namespace

MeterGeometry::MeterGeometry (int width, int height, int barCount)
    : innerWidth (static_cast<float> (juce::jmax (width - 10, 0))),
      innerHeight (static_cast<float> (juce::jmax (height - 10, 0))),
      readoutHeight (juce::jmin (0.1f * innerHeight, 16.0f)),
      scaleWidth (juce::jmin (0.4f * innerWidth, 24.0f)),
      labelHeight (juce::jmin (0.12f * (innerHeight - readoutHeight), 16.0f)),
      barTop (readoutHeight + barInset),
      barHeight (juce::jmax (innerHeight - readoutHeight - labelHeight - 4.0f, 0.0f)),
      bars (barCount),
      barsWidth (juce::jmax (innerWidth - scaleWidth - 4.0f, 0.0f))
{
}

juce::Rectangle<float> MeterGeometry::bar (int index) const noexcept
{
    if (bars < 2)
        return { barInset, barTop, barsWidth, barHeight };

    const auto w = (barsWidth - barGap) / 2.0f;
    return { barInset + static_cast<float> (index) * (w + barGap), barTop, w, barHeight };
}

juce::RectangleList<int> MeterGeometry::movingArea() const
{
    juce::RectangleList<int> area;
    area.add (readoutStrip());
    area.add (juce::Rectangle<float> (barInset, barTop, barsWidth, barHeight).getSmallestIntegerContainer().expanded (0, markerOverhang));
    return area;
}

juce::Rectangle<int> MeterGeometry::readoutStrip() const
{
    return juce::Rectangle<float> (innerInset, innerInset, innerWidth, readoutHeight).getSmallestIntegerContainer();
}

juce::Rectangle<int> MeterGeometry::barRows (int index, float y1, float y2) const
{
    const auto b = bar (index);
    const auto top = juce::jmax (juce::jmin (y1, y2), b.getY()), bottom = juce::jmin (juce::jmax (y1, y2), b.getBottom());
    return juce::Rectangle<float>::leftTopRightBottom (b.getX(), top, b.getRight(), bottom).getSmallestIntegerContainer().expanded (0, markerOverhang);
}

float MeterGeometry::fraction (float value, float bottom, float top) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (value - bottom) / (top - bottom));
}

void MeterGeometry::fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Between the corners' rows the shape is a plain rectangle, whose sides a
    // rectangle fill shades exactly as the shape's outline does. Only the rows
    // of the corners get the shape itself, each band clipped to its rows, so
    // that the renderer traces no more of the shape than those few rows. The
    // three parts do not overlap: every pixel is filled once, as the shape
    // fills it.
    const auto c = juce::jmin (corner, area.getWidth() / 2.0f, area.getHeight() / 2.0f);
    const auto whole = area.getSmallestIntegerContainer();
    const auto straightTop = static_cast<int> (std::ceil (area.getY() + c));
    const auto straightBottom = static_cast<int> (std::floor (area.getBottom() - c));

    // At a scale that puts the rows' edges between device pixels, the parts
    // would share a row of device pixels and shade it twice.
    if (area.isEmpty() || straightTop >= straightBottom || ! CachedLayer::mapsWholePixels (g.getInternalContext().getPhysicalPixelScaleFactor()))
    {
        g.fillRoundedRectangle (area, corner);
        return;
    }

    const auto straight = juce::Rectangle<int>::leftTopRightBottom (whole.getX(), straightTop, whole.getRight(), straightBottom);

    if (g.clipRegionIntersects (straight))
        g.fillRect (area.withY (static_cast<float> (straightTop)).withBottom (static_cast<float> (straightBottom)));

    for (const auto& band : { whole.withBottom (straightTop), whole.withTop (straightBottom) })
    {
        if (! g.clipRegionIntersects (band))
            continue;

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (band);
        g.fillRoundedRectangle (area, corner);
    }
}

void MeterGeometry::paintFrame (juce::Graphics& g, int width, int height)
{
    constexpr float corner = 4.0f;
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const auto outline = juce::Rectangle<float> (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    // A widget drawing its frame beneath its moving parts is clipped to its
    // inside. Three pixels in from the outline the edge stroke touches no
    // pixel (its arcs reach 2.2 in), so it is left out there.
    const auto edgeFree = outline.reduced (3.0f);

    g.setColour (frameFill);
    fillRoundedRectangle (g, outline, corner);

    if (! edgeFree.contains (g.getClipBounds().toFloat()))
    {
        g.setColour (frameEdge);
        g.drawRoundedRectangle (2.5f, 2.5f, juce::jmax (w - 5.0f, 0.0f), juce::jmax (h - 5.0f, 0.0f), corner, 1.0f);
    }
}

void MeterGeometry::paintScaleLabel (juce::Graphics& g, const juce::String& text, float y) const
{
    g.setColour (Colors::textDim);
    g.setFont (cbcFont (juce::jmin (0.42f * scaleWidth, 9.0f), false));
    const auto box = juce::Rectangle<float> (barInset + innerWidth - scaleWidth, y - scaleLabelHeight / 2.0f, scaleWidth - 3.0f, scaleLabelHeight);

    if (! RackWidget::textMayShow (g, box))
        return;

    g.drawText (text, box,
                juce::Justification::centredLeft, true);
}

void MeterGeometry::paintLabel (juce::Graphics& g, const juce::String& text) const
{
    g.setColour (Colors::text);
    g.setFont (cbcFont (10.0f, true));
    const auto box = juce::Rectangle<float> (innerInset, innerHeight + innerInset - labelHeight, innerWidth, labelHeight);

    if (! RackWidget::textMayShow (g, box))
        return;

    g.drawText (text, box,
                juce::Justification::centred, true);
}
