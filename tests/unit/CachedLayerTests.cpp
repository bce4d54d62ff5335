#include <gtest/gtest.h>

#include "support/PictureHarness.h"
#include "widgets/CachedLayer.h"

namespace
{
    // Something with soft edges, a gradient and partial transparency.
    void paintSample (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x80e0a23c), 0.0f, juce::Colour (0xff5a83b0), 60.0f));
        g.fillRoundedRectangle (3.5f, 2.5f, 90.0f, 50.0f, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawLine (0.0f, 0.0f, 100.0f, 60.0f, 1.7f);
    }
}

TEST (CachedLayer, PaintsAgainOnlyWhenTheSizeOrTheStateChanges)
{
    CachedLayer layer;
    int paints = 0;
    const auto count = [&paints] (juce::Graphics&) { ++paints; };

    juce::Image target (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (target);

    struct Step
    {
        int width, height;
        juce::int64 key;
        int paintsAfter;
    };

    const Step steps[] {
        { 100, 60, 0, 1 }, // first draw
        { 100, 60, 0, 1 }, // copied
        { 100, 60, 0, 1 },
        { 100, 60, 7, 2 }, // state changed
        { 120, 60, 7, 3 }, // size changed
        { 120, 60, 7, 3 },
        { 0, 60, 7, 3 }, // nothing to draw
    };

    for (const auto& step : steps)
    {
        layer.draw (g, step.width, step.height, step.key, false, count);
        EXPECT_EQ (paints, step.paintsAfter) << step.width << " " << step.key;
    }

    layer.invalidate();
    layer.draw (g, 120, 60, 7, false, count);
    EXPECT_EQ (paints, 4);
}

TEST (CachedLayer, GivesTheSamePixelsAsDrawingDirectlyAtOneAndTwoTimesTheSize)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto size = juce::roundToInt (100 * scale);
        juce::Image direct (juce::Image::ARGB, size, size, true), cached (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (direct);
            g.fillAll (juce::Colour (0xff181a1f));
            g.addTransform (juce::AffineTransform::scale (scale));
            paintSample (g);
        }

        CachedLayer layer;
        {
            juce::Graphics g (cached);
            g.fillAll (juce::Colour (0xff181a1f));
            g.addTransform (juce::AffineTransform::scale (scale));
            layer.draw (g, 100, 100, 0, false, paintSample);
        }

        int worst = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                worst = juce::jmax (worst, pictures::distance (direct.getPixelAt (x, y), cached.getPixelAt (x, y)));

        EXPECT_LE (worst, 2) << "scale " << scale;
    }
}
