#include "widgets/GRMeter.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/MeterGeometry.h"

namespace
{
    // Below this a reduction reads as none: the readout dims.
    constexpr float audibleReductionDb = 0.05f;
    constexpr float scaleStepDb = 5.0f;
} // namespace

GRMeter::GRMeter (const juce::String& labelText) : label (labelText)
{
}

void GRMeter::setGainReduction (float left, float right)
{
    reduction = { left, right };

    const auto bars = dual ? 2 : 1;
    const MeterGeometry layout (getWidth(), getHeight(), bars);
    auto readoutChanged = false;

    for (size_t c = 0; c < static_cast<size_t> (bars); ++c)
    {
        if (reduction[c] == shownReduction[c])
            continue;

        const auto bar = layout.bar (static_cast<int> (c));
        const auto end = [&bar] (float db) { return bar.getY() + MeterGeometry::fraction (db, 0.0f, fullScaleDb) * bar.getHeight(); };
        repaintPart (layout.barRows (static_cast<int> (c), end (reduction[c]), end (shownReduction[c])));

        readoutChanged = readoutChanged || readoutText (reduction[c]) != readoutText (shownReduction[c])
                         || isAudible (reduction[c]) != isAudible (shownReduction[c]);
    }

    if (readoutChanged)
        repaintPart (layout.readoutStrip());

    shownReduction = reduction;
}

juce::String GRMeter::readoutText (float reductionDb)
{
    return juce::String (reductionDb, 1);
}

bool GRMeter::isAudible (float reductionDb) noexcept
{
    return reductionDb > audibleReductionDb;
}

void GRMeter::setDual (bool shouldBeDual)
{
    if (dual != shouldBeDual)
    {
        dual = shouldBeDual;
        repaint();
    }
}

juce::RectangleList<int> GRMeter::movingArea() const
{
    return MeterGeometry (getWidth(), getHeight(), dual ? 2 : 1).movingArea();
}

void GRMeter::paintStaticPart (juce::Graphics& g)
{
    MeterGeometry::paintFrame (g, getWidth(), getHeight());

    const auto bars = dual ? 2 : 1;
    const MeterGeometry layout (getWidth(), getHeight(), bars);

    for (int c = 0; c < bars; ++c)
    {
        g.setColour (Colors::panel);
        MeterGeometry::fillRoundedRectangle (g, layout.bar (c), 3.0f);
    }

    for (auto db = 0.0f; db <= fullScaleDb; db += scaleStepDb)
        layout.paintScaleLabel (g, juce::String (juce::roundToInt (db)), layout.barTop + db / fullScaleDb * layout.barHeight);

    layout.paintLabel (g, label);
}

void GRMeter::paint (juce::Graphics& g)
{
    paintStillPartBeneath (g);

    const auto bars = dual ? 2 : 1;
    const MeterGeometry layout (getWidth(), getHeight(), bars);

    for (int c = 0; c < bars; ++c)
    {
        g.setColour (Colors::accent);
        g.fillRect (layout.bar (c).withHeight (MeterGeometry::fraction (reduction[static_cast<size_t> (c)], 0.0f, fullScaleDb) * layout.bar (c).getHeight()));
    }

    const auto rt = layout.readoutHeight;
    g.setFont (cbcFont (juce::jmin (rt - 2.0f, 9.0f), true));

    // Most ticks repaint only the bars: laying the readouts out would be wasted.
    if (! g.clipRegionIntersects (layout.readoutStrip()))
        return;

    const auto readout = [&g] (float value, juce::Rectangle<float> area) {
        g.setColour (isAudible (value) ? Colors::accent : Colors::textDim);
        g.drawText (readoutText (value), area, juce::Justification::centred, true);
    };

    if (dual)
    {
        const auto half = 0.5f * layout.innerWidth;
        readout (reduction[0], { 5.0f, 5.0f, half, rt });
        readout (reduction[1], { 5.0f + half, 5.0f, half, rt });
    }
    else
    {
        readout (reduction[0], { 5.0f, 5.0f, layout.innerWidth, rt });
    }
}
