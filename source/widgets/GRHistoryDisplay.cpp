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
    repaint();
}

void GRHistoryDisplay::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto positive = [] (float v) { return juce::jmax (v, 0.0f); };

    MeterGeometry::paintFrame (g, getWidth(), getHeight());

    const auto cw = positive (w - 10.0f), ch = positive (h - 10.0f);
    const auto readoutHeight = juce::jmin (0.1f * ch, 16.0f);
    const auto captionHeight = positive (juce::jmin (0.12f * (ch - readoutHeight), 16.0f));
    const auto scaleWidth = juce::jmin (cw, 22.0f);
    const auto left = 5.0f + scaleWidth, width = positive (cw - scaleWidth);
    const auto top = 5.0f + readoutHeight + 2.0f, height = positive (ch - readoutHeight - captionHeight - 4.0f);
    const auto bottom = top + height, right = left + width;

    g.setFont (cbcFont (8.0f, false));

    for (const auto& [share, text] : scaleLines)
    {
        const auto y = top + share * height;

        if (width > 0.0f)
        {
            g.setColour (share == 0.0f ? Colors::panelLine.brighter (0.3f) : Colors::panelLine);
            g.fillRect (left, std::trunc (y), width, 1.0f);
        }

        g.setColour (Colors::textDim);
        g.drawText (text, juce::Rectangle<float> (5.0f, y - 6.0f, positive (scaleWidth - 2.0f), 12.0f), juce::Justification::centredRight, false);
    }

    const auto xAt = [left, width] (int i) { return left + static_cast<float> (i) * width / static_cast<float> (historyLength - 1); };
    const auto span = -floorDb;

    juce::Path levelTrace, reductionTrace;

    for (int i = 0; i < historyLength; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto levelY = bottom - juce::jlimit (0.0f, 1.0f, (level[index] - floorDb) / span) * height;
        const auto reductionY = bottom - juce::jlimit (0.0f, 1.0f, (span - reduction[index]) / span) * height;

        if (i == 0)
        {
            levelTrace.startNewSubPath (xAt (i), levelY);
            reductionTrace.startNewSubPath (xAt (i), reductionY);
        }
        else
        {
            levelTrace.lineTo (xAt (i), levelY);
            reductionTrace.lineTo (xAt (i), reductionY);
        }
    }

    g.setColour (Colors::neutral.withAlpha (static_cast<juce::uint8> (0xbf)));
    g.strokePath (levelTrace, juce::PathStrokeType (1.0f));

    auto fill = reductionTrace;
    fill.lineTo (right, top);
    fill.lineTo (left, top);
    fill.closeSubPath();
    g.setColour (Colors::danger.withAlpha (static_cast<juce::uint8> (0x1f)));
    g.fillPath (fill);
    g.setColour (Colors::danger.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.strokePath (reductionTrace, juce::PathStrokeType (1.4f));

    const auto caption = juce::Rectangle<float> (5.0f, 5.0f + ch - captionHeight, cw, captionHeight);
    g.setColour (Colors::text);
    g.setFont (cbcFont (10.0f, true));
    g.drawText ("GR HISTORY", caption, juce::Justification::centred, false);
    g.setFont (cbcFont (8.0f, false));
    g.drawText ("3 s", caption, juce::Justification::centredRight, false);

    const auto newest = reduction.back();
    g.setColour (newest > audibleReductionDb ? Colors::danger : Colors::textDim);
    g.setFont (cbcFont (11.0f, true));
    g.drawText (readoutText (newest), juce::Rectangle<float> (9.0f, 5.0f, positive (cw - 8.0f), readoutHeight), juce::Justification::centredRight, false);
}
