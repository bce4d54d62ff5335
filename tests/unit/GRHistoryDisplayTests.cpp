#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "support/PictureHarness.h"
#include "widgets/GRHistoryDisplay.h"

TEST (GRHistoryDisplay, StartsSilentAndReadsTheRecordOncePerTick)
{
    auto meters = std::make_shared<MeterState>();
    GRHistoryDisplay display (meters);

    for (const auto v : display.getReductionHistory())
        EXPECT_EQ (v, 0.0f);
    for (const auto v : display.getLevelHistory())
        EXPECT_EQ (v, -40.0f);

    // A negative reduction is stored as 0, a level above full scale kept, silence -40.
    struct Case
    {
        float gr, rms;
        float storedGr, storedLevel;
    };

    for (const auto& c : { Case { 3.24f, 0.1f, 3.24f, -20.0f }, Case { -1.0f, 2.0f, 0.0f, 6.0206f }, Case { 55.0f, 0.0f, 55.0f, -40.0f },
                           Case { 1.0f, 0.001f, 1.0f, -40.0f }, Case { 1.0f, -0.5f, 1.0f, -40.0f } })
    {
        meters->grDb = c.gr;
        meters->inRms = c.rms;
        display.timerCallback();
        EXPECT_NEAR (display.getReductionHistory().back(), c.storedGr, 1.0e-4f);
        EXPECT_NEAR (display.getLevelHistory().back(), c.storedLevel, 1.0e-3f);
    }

    GRHistoryDisplay withoutMeters (nullptr);
    withoutMeters.timerCallback();
    EXPECT_EQ (withoutMeters.getReductionHistory().back(), 0.0f);
    EXPECT_EQ (withoutMeters.getLevelHistory().back(), -40.0f);
}

TEST (GRHistoryDisplay, ABurstCrossesTheChartIn89TicksAndLeavesOnThe90th)
{
    auto meters = std::make_shared<MeterState>();
    GRHistoryDisplay display (meters);
    meters->grDb = 6.0f;
    display.timerCallback();
    meters->grDb = 0.0f;

    for (int i = 0; i < 89; ++i)
        display.timerCallback();
    EXPECT_EQ (display.getReductionHistory().front(), 6.0f);

    display.timerCallback();
    EXPECT_EQ (display.getReductionHistory().front(), 0.0f);
}

TEST (GRHistoryDisplay, ReadoutShowsReductionAboveFiveHundredthsOfADecibel)
{
    for (const auto& [reduction, text] : { std::pair { 0.0f, "GR 0.0 dB" }, std::pair { 0.05f, "GR 0.0 dB" }, std::pair { 0.06f, "GR -0.1 dB" },
                                           std::pair { 3.24f, "GR -3.2 dB" }, std::pair { 41.0f, "GR -41.0 dB" } })
    {
        EXPECT_EQ (GRHistoryDisplay::readoutText (reduction), text) << reduction;
    }
}

TEST (GRHistoryDisplay, TracesLieOnTheirLinesAndTinySizesDrawWithoutFault)
{
    auto meters = std::make_shared<MeterState>();
    GRHistoryDisplay display (meters);
    display.setSize (356, 252);

    // Content 346 x 242; readout 16, caption 16; plot from (27, 23), 324 x 206.
    meters->grDb = 45.0f;
    meters->inRms = 1.5f;
    display.timerCallback();
    const auto picture = pictures::snapshot (display, "gr_history");

    // The newest point sits on the right edge: a reduction beyond 40 dB on the bottom
    // line, a level above full scale on the top line; the older points the other way.
    // A stroke centred on a line between pixel rows covers both rows in part: look at
    // the few pixels around each point.
    const auto anyAround = [&picture] (int x, int y, auto predicate) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (predicate (picture.getPixelAt (x + dx, y + dy)))
                    return true;
        return false;
    };
    const auto red = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60; };
    const auto grey = [] (juce::Colour c) { return c.getGreen() > 70 && std::abs (c.getRed() - c.getGreen()) < 20; };
    EXPECT_TRUE (anyAround (350, 228, red)) << "the newest reduction on the bottom line";
    EXPECT_TRUE (anyAround (100, 23, red)) << "older points on the top line";
    EXPECT_TRUE (anyAround (100, 229, grey)) << "older levels on the bottom line";
    EXPECT_TRUE (anyAround (350, 24, grey)) << "the newest level on the top line";

    for (const int width : { 10, 5, 0 })
    {
        display.setSize (width, 40);
        pictures::render (display);
    }
}
