/*
 * Tests for CachedLayer::draw, which paints a width-by-height layer through a callback and reuses
 * that picture until the size or key changes or invalidate is called; a zero width paints nothing.
 * Three checks build on each other: how many times the callback runs over a sequence of draws,
 * that the drawn pixels match direct painting at 1x and 2x, and that under a clip of several
 * rectangles only the pixels inside them change.
 */
#include <gtest/gtest.h>

#include "support/PictureHarness.h"
#include "widgets/CachedLayer.h"

namespace
{
    // Something with soft edges, a gradient and partial transparency.
    void paintSample (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x80e0a23c), 0.0f, juce::Colour (0xff5a83b0), 60.0f));
        // Fractional coordinates put the edges between pixels, so antialiased partial coverage is
        // part of the comparison.
        g.fillRoundedRectangle (3.5f, 2.5f, 90.0f, 50.0f, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawLine (0.0f, 0.0f, 100.0f, 60.0f, 1.7f);
    }
}

TEST (CachedLayer, PaintsAgainOnlyWhenTheSizeOrTheStateChanges)
{
    CachedLayer layer;
    int paints = 0;
    // The callback only counts calls and draws nothing, so the test sees just how often the layer
    // repaints.
    const auto count = [&paints] (juce::Graphics&) { ++paints; };

    juce::Image target (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (target);

    struct Step
    {
        int width, height;
        juce::int64 key;
        int paintsAfter;
    };

    // paintsAfter is the running total after that step: for example, the key going from 0 to 7
    // raises it from 1 to 2, and the same size and key afterwards leave it unchanged.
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

    // Same size and key as the last step, so only invalidate can take the count from 3 to 4.
    layer.invalidate();
    layer.draw (g, 120, 60, 7, false, count);
    EXPECT_EQ (paints, 4);
}

TEST (CachedLayer, GivesTheSamePixelsAsDrawingDirectlyAtOneAndTwoTimesTheSize)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The layer is still asked for 100 by 100 while the image is 200 by 200 at 2x; the scale
        // reaches draw only through the Graphics transform.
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

        // A channel distance of up to 2 between cached and direct pixels is accepted.
        EXPECT_LE (worst, 2) << "scale " << scale;
    }
}

TEST (CachedLayer, UnderAClipOfSeveralRectanglesCopiesExactlyThosePixels)
{
    // A widget's repaint clips the layer to a few separate rectangles, at an
    // offset in the window. Each pixel inside them must be the layer's own (a
    // part drawn from the wrong place or twice would show), and nothing outside
    // them may change; at 1.25 times the layer is drawn whole, as before.
    const juce::Point<int> origin { 7, 5 };
    const juce::Rectangle<int> pieces[] = { { 0, 0, 30, 12 }, { 50, 3, 40, 50 }, { 10, 40, 25, 25 }, { 94, 90, 6, 10 } };
    const auto background = juce::Colour (0xff181a1f);

    for (const auto scale : { 1.0f, 2.0f, 1.25f })
    {
        const auto size = juce::roundToInt (120 * scale);
        juce::Image whole (juce::Image::ARGB, size, size, true), clipped (juce::Image::ARGB, size, size, true);
        // One layer serves both images; the clipped draw has the same size and key, so it reuses
        // the picture made for the whole image.
        CachedLayer layer;

        for (auto* image : { &whole, &clipped })
        {
            juce::Graphics g (*image);
            g.fillAll (background);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The origin is set after the scale, so it is in layer units; this is why each piece
            // is offset before it is scaled.
            g.setOrigin (origin);

            if (image == &clipped)
            {
                juce::RectangleList<int> clip;

                for (const auto& piece : pieces)
                    clip.add (piece);

                g.reduceClipRegion (clip);
            }

            layer.draw (g, 100, 100, 0, false, paintSample);
        }

        juce::RectangleList<int> inside;

        for (const auto& piece : pieces)
            inside.add (((piece + origin).toFloat() * scale).getSmallestIntegerContainer());

        int wrongInside = 0, changedOutside = 0;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Pixels on a fractional edge of a piece are partly clipped at 1.25.
                const auto fully = inside.containsRectangle ({ x - 1, y - 1, 3, 3 });

                if (fully && clipped.getPixelAt (x, y) != whole.getPixelAt (x, y))
                    ++wrongInside;

                // The test for outside uses the outward-rounded region, so partly covered border
                // pixels count as inside and are never checked against the background.
                if (! inside.containsPoint ({ x, y }) && clipped.getPixelAt (x, y) != background)
                    ++changedOutside;
            }

        EXPECT_EQ (wrongInside, 0) << "scale " << scale;
        EXPECT_EQ (changedOutside, 0) << "scale " << scale;
    }
}
