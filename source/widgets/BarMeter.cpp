#include "widgets/BarMeter.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "widgets/MeterGeometry.h"

#include <cmath>

namespace
{
    // The RMS shade rises halfway to a higher reading per update and falls 15 % of
    // the way to a lower one.
    constexpr float rmsRise = 0.5f;
    constexpr float rmsFall = 0.15f;

    // The scale is labelled every 12 dB down from the top.
    constexpr float scaleStepDb = 12.0f;

    // The hold line's colour: red above -6 dB, yellow above -18 dB.
    constexpr float holdHighDb = -6.0f, holdMiddleDb = -18.0f;

    // The gradient's middle colour sits at this share of the bar's height.
    constexpr double meterMidPosition = 0.75;
} // namespace

BarMeter::BarMeter (const juce::String& labelText) : label (labelText)
{
}

float BarMeter::toDb (float linear) noexcept
{
    return linear <= 0.0f ? floorDb : juce::jmax (20.0f * std::log10 (linear), floorDb);
}

juce::String BarMeter::readoutText (float holdDb)
{
    return holdDb > floorDb ? juce::String (holdDb, 1) : juce::String ("-inf");
}

void BarMeter::setPeakLinear (float left, float right)
{
    const float levels[] = { toDb (left), toDb (right) };

    for (size_t c = 0; c < 2; ++c)
    {
        const auto d = levels[c];
        peak[c] = juce::jmax (peak[c] - peakFallDb, d);

        if (d >= hold[c])
        {
            hold[c] = d;
            holdTicks[c] = 0;
        }
        else if (holdTicks[c]++ >= holdUpdates)
        {
            hold[c] = juce::jmax (hold[c] - holdFallDb, floorDb);
        }

        if (d >= 0.0f)
            clip[c] = true;
    }

    repaintChanges();
}

void BarMeter::setRmsLinear (float left, float right)
{
    const float levels[] = { toDb (left), toDb (right) };

    for (size_t c = 0; c < 2; ++c)
    {
        const auto t = levels[c];
        rms[c] = t > rms[c] ? (1.0f - rmsRise) * rms[c] + rmsRise * t : (1.0f - rmsFall) * rms[c] + rmsFall * t;
    }

    repaintChanges();
}

void BarMeter::repaintChanges()
{
    const auto bars = stereo ? 2 : 1;
    const MeterGeometry layout (getWidth(), getHeight(), bars);
    auto readoutChanged = false;

    for (size_t c = 0; c < static_cast<size_t> (bars); ++c)
    {
        const auto bar = layout.bar (static_cast<int> (c));
        const auto y = [&bar] (float db) { return bar.getBottom() - MeterGeometry::fraction (db, floorDb, topDb) * bar.getHeight(); };
        auto top = bar.getBottom(), bottom = bar.getY();
        auto changed = false;

        for (const auto& [now, before] : { std::pair { peak[c], shown.peak[c] }, std::pair { rms[c], shown.rms[c] }, std::pair { hold[c], shown.hold[c] } })
        {
            if (now != before)
            {
                top = juce::jmin (top, y (now), y (before));
                bottom = juce::jmax (bottom, y (now), y (before));
                changed = true;
            }
        }

        if (changed)
            repaintPart (layout.barRows (static_cast<int> (c), top, bottom));

        readoutChanged = readoutChanged || clip[c] != shown.clip[c] || readoutText (hold[c]) != readoutText (shown.hold[c]);
    }

    if (readoutChanged)
        repaintPart (layout.readoutStrip());

    shown = { peak, hold, rms, clip };
}

void BarMeter::setStereo (bool shouldBeStereo)
{
    if (stereo != shouldBeStereo)
    {
        stereo = shouldBeStereo;
        repaint();
    }
}

void BarMeter::mouseDown (const juce::MouseEvent&)
{
    clip = {};
    hold = { floorDb, floorDb };
    repaint();
}

juce::RectangleList<int> BarMeter::movingArea() const
{
    return MeterGeometry (getWidth(), getHeight(), stereo ? 2 : 1).movingArea();
}

void BarMeter::paintStaticPart (juce::Graphics& g)
{
    MeterGeometry::paintFrame (g, getWidth(), getHeight());

    const MeterGeometry layout (getWidth(), getHeight(), stereo ? 2 : 1);

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        g.setColour (Colors::panel);
        MeterGeometry::fillRoundedRectangle (g, layout.bar (c), 3.0f);
    }

    const auto bottom = layout.barTop + layout.barHeight;

    for (auto db = topDb; db >= floorDb; db -= scaleStepDb)
        layout.paintScaleLabel (g, juce::String (juce::roundToInt (db)), bottom - MeterGeometry::fraction (db, floorDb, topDb) * layout.barHeight);

    layout.paintLabel (g, label);
}

void BarMeter::paint (juce::Graphics& g)
{
    paintStillPartBeneath (g);

    const auto bars = stereo ? 2 : 1;
    const MeterGeometry layout (getWidth(), getHeight(), bars);
    const auto rt = layout.readoutHeight;

    // The readout: a clip lamp and the held value per channel.
    const auto cellWidth = layout.innerWidth / static_cast<float> (bars);
    const auto lamp = juce::jmin (cellWidth, rt, 6.0f);
    g.setFont (cbcFont (juce::jmin (rt - 2.0f, 9.0f), true));

    // Most ticks repaint only the bars: laying the readouts out would be wasted.
    for (int c = 0; c < bars && g.clipRegionIntersects (layout.readoutStrip()); ++c)
    {
        const auto i = static_cast<size_t> (c);
        const auto cellX = 5.0f + static_cast<float> (c) * cellWidth;
        g.setColour (clip[i] ? Colors::meterHi : Colors::panelLine);
        MeterGeometry::fillRoundedRectangle (g, { cellX + 1.0f, 6.0f, lamp - 2.0f, rt - 2.0f }, 2.0f);
        g.setColour (clip[i] ? Colors::text.withAlpha (static_cast<juce::uint8> (0xe6)) : Colors::textDim);
        g.drawText (readoutText (hold[i]), juce::Rectangle<float> (cellX + lamp + 1.0f, 5.0f, cellWidth - lamp - 2.0f, rt),
                    juce::Justification::centredRight, true);
    }

    for (int c = 0; c < bars; ++c)
    {
        const auto i = static_cast<size_t> (c);
        const auto bar = layout.bar (c);
        const auto bottom = bar.getBottom();

        juce::ColourGradient level (Colors::meterLo, 0.0f, bottom, Colors::meterHi, 0.0f, bar.getY(), false);
        level.addColour (meterMidPosition, Colors::meterMid);
        g.setGradientFill (level);
        const auto peakHeight = MeterGeometry::fraction (peak[i], floorDb, topDb) * bar.getHeight();
        g.fillRect (bar.getX(), bottom - peakHeight, bar.getWidth(), peakHeight);

        if (rms[i] > floorDb)
        {
            const auto rmsHeight = MeterGeometry::fraction (rms[i], floorDb, topDb) * bar.getHeight();
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x38)));
            g.fillRect (bar.getX(), bottom - rmsHeight, bar.getWidth(), rmsHeight);
        }

        if (hold[i] > floorDb)
        {
            g.setColour (hold[i] > holdHighDb ? Colors::meterHi : hold[i] > holdMiddleDb ? Colors::meterMid
                                                                                         : Colors::meterLo);
            g.fillRect (bar.getX(), bottom - MeterGeometry::fraction (hold[i], floorDb, topDb) * bar.getHeight() - 1.0f, bar.getWidth(), 2.0f);
        }
    }
}
