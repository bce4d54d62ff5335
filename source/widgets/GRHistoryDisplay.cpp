#include "widgets/GRHistoryDisplay.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/MeterGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Below this a reduction reads as none.
    constexpr float audibleReductionDb = 0.05f;

    const std::pair<float, const char*> scaleLines[] = { { 0.0f, "0" }, { 0.25f, "-10" }, { 0.5f, "-20" }, { 0.75f, "-30" }, { 1.0f, "-40" } };
} // namespace

GRHistoryDisplay::GRHistoryDisplay (std::shared_ptr<MeterState> meters) : meterState (std::move (meters))
{
    level.fill (floorDb);
    startTimer (tickMilliseconds);
}

GRHistoryDisplay::~GRHistoryDisplay()
{
    stopTimer();
}

juce::String GRHistoryDisplay::readoutText (float reductionDb)
{
    return reductionDb > audibleReductionDb ? "GR -" + juce::String (reductionDb, 1) + " dB" : juce::String ("GR 0.0 dB");
}

void GRHistoryDisplay::timerCallback()
{
    std::rotate (reduction.begin(), reduction.begin() + 1, reduction.end());
    std::rotate (level.begin(), level.begin() + 1, level.end());

    float g = 0.0f, l = floorDb;

    if (meterState != nullptr)
    {
        g = juce::jmax (meterState->grDb.load(), 0.0f);

        if (const auto rms = meterState->inRms.load(); rms > 0.0f)
            l = juce::jmax (20.0f * std::log10 (rms), floorDb);
    }

    reduction.back() = g;
    level.back() = l;

    // The traces scroll on every tick, but a trace covers only a band of the
    // plot (the level of a steady signal a few rows, the reduction hangs from the
    // top line): where neither was nor is, the plot does not change. The readout
    // is repainted when its text (and with it its colour) changes.
    if (isVisible())
    {
        const auto levelWas = levelBand, reductionWas = reductionBand;
        buildTraces();
        repaintPart (levelWas.getUnion (levelBand));
        repaintPart (reductionWas.getUnion (reductionBand));
    }
    else
    {
        tracesBuiltFor = {};
        repaintPart (plotArea());
    }

    if (const auto text = readoutText (g); text != shownReadout)
    {
        repaintPart (readoutArea());
        shownReadout = text;
    }
}

juce::RectangleList<int> GRHistoryDisplay::movingArea() const
{
    juce::RectangleList<int> moving;
    moving.add (plotArea());
    moving.add (readoutArea());
    return moving;
}

juce::Rectangle<int> GRHistoryDisplay::plotArea() const
{
    // The strokes reach a pixel past the plot.
    constexpr int strokeOverhang = 2;
    const auto area = layout();
    return juce::Rectangle<float> (area.left, area.top, area.width, area.height).getSmallestIntegerContainer().expanded (strokeOverhang);
}

juce::Rectangle<int> GRHistoryDisplay::readoutArea() const
{
    const auto area = layout();
    return juce::Rectangle<float> (9.0f, 5.0f, juce::jmax (area.cw - 8.0f, 0.0f), area.readoutHeight).getSmallestIntegerContainer();
}

GRHistoryDisplay::Layout GRHistoryDisplay::layout() const noexcept
{
    const auto positive = [] (float v) { return juce::jmax (v, 0.0f); };
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    Layout l;
    l.cw = positive (w - 10.0f);
    l.ch = positive (h - 10.0f);
    l.readoutHeight = juce::jmin (0.1f * l.ch, 16.0f);
    l.captionHeight = positive (juce::jmin (0.12f * (l.ch - l.readoutHeight), 16.0f));
    l.scaleWidth = juce::jmin (l.cw, 22.0f);
    l.left = 5.0f + l.scaleWidth;
    l.width = positive (l.cw - l.scaleWidth);
    l.top = 5.0f + l.readoutHeight + 2.0f;
    l.height = positive (l.ch - l.readoutHeight - l.captionHeight - 4.0f);
    return l;
}

void GRHistoryDisplay::paintStaticPart (juce::Graphics& g)
{
    const auto l = layout();
    MeterGeometry::paintFrame (g, getWidth(), getHeight());

    g.setFont (cbcFont (8.0f, false));

    for (const auto& [share, text] : scaleLines)
    {
        const auto y = l.top + share * l.height;

        if (l.width > 0.0f)
        {
            g.setColour (share == 0.0f ? Colors::panelLine.brighter (0.3f) : Colors::panelLine);
            g.fillRect (l.left, std::trunc (y), l.width, 1.0f);
        }

        g.setColour (Colors::textDim);
        if (const auto box = juce::Rectangle<float> (5.0f, y - 6.0f, juce::jmax (l.scaleWidth - 2.0f, 0.0f), 12.0f); textMayShow (g, box))
            g.drawText (text, box, juce::Justification::centredRight, false);
    }

    const auto caption = juce::Rectangle<float> (5.0f, 5.0f + l.ch - l.captionHeight, l.cw, l.captionHeight);
    g.setColour (Colors::text);
    g.setFont (cbcFont (10.0f, true));
    if (textMayShow (g, caption))
    {
        g.drawText ("GR HISTORY", caption, juce::Justification::centred, false);
        g.setFont (cbcFont (8.0f, false));
        g.drawText ("3 s", caption, juce::Justification::centredRight, false);
    }
}

void GRHistoryDisplay::buildTraces()
{
    const auto l = layout();
    const auto bottom = l.top + l.height, right = l.left + l.width;
    const auto xAt = [&l] (int i) { return l.left + static_cast<float> (i) * l.width / static_cast<float> (historyLength - 1); };
    const auto span = -floorDb;

    // The paths live in the display and keep their storage from tick to tick.
    auto& [levelOutline, reductionOutline, fill, levelTrace, reductionTrace] = tracePaths;
    levelTrace.clear();
    reductionTrace.clear();
    fill.clear();
    levelTrace.preallocateSpace (3 * historyLength);
    reductionTrace.preallocateSpace (3 * historyLength);
    fill.preallocateSpace (3 * historyLength + 9);

    for (int i = 0; i < historyLength; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto levelY = bottom - juce::jlimit (0.0f, 1.0f, (level[index] - floorDb) / span) * l.height;
        const auto reductionY = bottom - juce::jlimit (0.0f, 1.0f, (span - reduction[index]) / span) * l.height;

        if (i == 0)
        {
            levelTrace.startNewSubPath (xAt (i), levelY);
            reductionTrace.startNewSubPath (xAt (i), reductionY);
            fill.startNewSubPath (xAt (i), reductionY);
        }
        else
        {
            levelTrace.lineTo (xAt (i), levelY);
            reductionTrace.lineTo (xAt (i), reductionY);
            fill.lineTo (xAt (i), reductionY);
        }
    }

    fill.lineTo (right, l.top);
    fill.lineTo (l.left, l.top);
    fill.closeSubPath();

    // Outlined as Graphics::strokePath outlines a path. The traces have no
    // curves, so the outline is the same at every pixel scale.
    levelOutline.clear();
    reductionOutline.clear();
    juce::PathStrokeType (1.0f).createStrokedPath (levelOutline, levelTrace);
    juce::PathStrokeType (1.4f).createStrokedPath (reductionOutline, reductionTrace);

    // A shape's smoothed edge shades the pixels its outline passes through; one
    // pixel more on every side leaves room for rounding at any scale.
    const auto band = [] (const juce::Path& p) { return p.getBounds().getSmallestIntegerContainer().expanded (1); };
    levelBand = band (levelOutline);
    reductionBand = band (reductionOutline).getUnion (band (fill));
    tracesBuiltFor = getLocalBounds();
}

void GRHistoryDisplay::paint (juce::Graphics& g)
{
    paintStillPartBeneath (g);

    if (tracesBuiltFor != getLocalBounds())
        buildTraces();

    const auto l = layout();

    // The level trace first, then the fill above the reduction, then its trace.
    // Each is drawn within its own band: the framework prepares a shape over
    // every row of the clip's bounds and cuts out each gap of the clip in them,
    // and a tick's clip spans both bands and the rows between.
    const auto fillWithin = [&g] (juce::Rectangle<int> band, const juce::Path& shape, juce::Colour colour) {
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (band))
        {
            g.setColour (colour);
            g.fillPath (shape);
        }
    };

    fillWithin (levelBand, tracePaths.levelOutline, Colors::neutral.withAlpha (static_cast<juce::uint8> (0xbf)));
    fillWithin (reductionBand, tracePaths.fill, Colors::danger.withAlpha (static_cast<juce::uint8> (0x1f)));
    fillWithin (reductionBand, tracePaths.reductionOutline, Colors::danger.withAlpha (static_cast<juce::uint8> (0xe6)));

    // Most ticks repaint only the traces: laying the readout out would be wasted.
    if (! g.clipRegionIntersects (readoutArea()))
        return;

    const auto newest = reduction.back();
    g.setColour (newest > audibleReductionDb ? Colors::danger : Colors::textDim);
    g.setFont (cbcFont (11.0f, true));
    g.drawText (readoutText (newest), juce::Rectangle<float> (9.0f, 5.0f, juce::jmax (l.cw - 8.0f, 0.0f), l.readoutHeight), juce::Justification::centredRight, false);
}
