#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "editor/EmbeddedImages.h"
#include "editor/Filmstrip.h"
#include "support/PictureHarness.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The committed artwork, measured from its pixels: nothing here knows how the
// images were made.

namespace
{
    constexpr int frameSize = 256;
    constexpr int frameCount = 150;
    constexpr double pi = juce::MathConstants<double>::pi;

    const char* const stripKinds[] = { "freq", "gain", "main", "other" };

    float luminance (juce::PixelARGB p)
    {
        // The pixel data is premultiplied; over black, which is what the alpha
        // leaves when the knob is drawn on the dark panel.
        return 0.2126f * p.getRed() + 0.7152f * p.getGreen() + 0.0722f * p.getBlue();
    }

    /** Pointer angles of the strip's frames, in degrees clockwise from straight up.
        The pointer is what turns: the brightness every pixel has in most frames
        (its median over all of them) is the knob without its pointer, highlights
        included, and what a frame adds above it marks the pointer. */
    struct PointerFinder
    {
        explicit PointerFinder (const juce::Image& strip)
        {
            const juce::Image::BitmapData data (strip, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < frameSize; ++y)
            {
                for (int x = 0; x < frameSize; ++x)
                {
                    const auto dx = x + 0.5 - frameSize / 2.0, dy = y + 0.5 - frameSize / 2.0;
                    const auto r = std::hypot (dx, dy);

                    // The pointer runs over the cap; the grip around it turns too but
                    // looks the same in every frame.
                    if (r < innerRadius || r > outerRadius)
                        continue;

                    Pixel pixel { dx, dy, {} };

                    for (int k = 0; k < frameCount; ++k)
                        pixel.levels.push_back (luminance (*reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, k * frameSize + y))));

                    auto sorted = pixel.levels;
                    std::nth_element (sorted.begin(), sorted.begin() + frameCount / 2, sorted.end());
                    pixel.median = sorted[frameCount / 2];
                    pixels.push_back (std::move (pixel));
                }
            }
        }

        double angleOf (int frame) const
        {
            double sx = 0.0, sy = 0.0;

            for (const auto& p : pixels)
            {
                const auto w = juce::jmax (0.0f, p.levels[static_cast<size_t> (frame)] - p.median - threshold);
                sx += w * p.dx;
                sy += w * -p.dy;
            }

            return std::atan2 (sx, sy) * 180.0 / pi;
        }

        static constexpr double innerRadius = 18.0, outerRadius = 60.0;
        static constexpr float threshold = 40.0f;

        struct Pixel
        {
            double dx, dy;
            std::vector<float> levels;
            float median = 0.0f;
        };

        std::vector<Pixel> pixels;
    };

    double hueDegrees (juce::Colour c)
    {
        return c.getHue() * 360.0;
    }

    double hueDistance (double a, double b)
    {
        const auto d = std::fmod (std::abs (a - b), 360.0);
        return juce::jmin (d, 360.0 - d);
    }

    /** The mean colour of the opaque pixels of frame 0 between two radii. */
    juce::Colour meanBodyColour (const juce::Image& strip, double from, double to)
    {
        double r = 0, g = 0, b = 0;
        int n = 0;

        for (int y = 0; y < frameSize; ++y)
        {
            for (int x = 0; x < frameSize; ++x)
            {
                const auto d = std::hypot (x + 0.5 - 128.0, y + 0.5 - 128.0);
                const auto p = strip.getPixelAt (x, y);

                if (d >= from && d <= to && p.getAlpha() == 255)
                {
                    r += p.getRed();
                    g += p.getGreen();
                    b += p.getBlue();
                    ++n;
                }
            }
        }

        n = juce::jmax (n, 1);
        return juce::Colour (static_cast<juce::uint8> (r / n), static_cast<juce::uint8> (g / n), static_cast<juce::uint8> (b / n));
    }

    double meanLuminance (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto c = pictures::mean (image, area);
        return (0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue()) / 255.0;
    }

    bool warm (juce::Colour c)
    {
        return c.getRed() > c.getBlue() + 15;
    }

    bool neutralDark (juce::Colour c)
    {
        return std::abs (c.getRed() - c.getBlue()) < 14 && c.getBrightness() < 0.25f;
    }
} // namespace

TEST (Artwork, KnobStripsAreStacksOfTransparentCorneredFrames)
{
    for (const auto* kind : stripKinds)
    {
        SCOPED_TRACE (kind);
        const auto strip = loadEmbeddedImage (juce::String ("knob_strip_") + kind + ".png");
        ASSERT_EQ (strip.getWidth(), frameSize);
        ASSERT_EQ (strip.getHeight(), frameSize * frameCount);
        ASSERT_TRUE (strip.hasAlphaChannel());

        const auto isClear = [] (juce::Colour p) { return p.getAlpha() == 0; };
        constexpr int corner = 12;

        for (int k = 0; k < frameCount; ++k)
        {
            const auto top = k * frameSize, bottom = top + frameSize - corner, right = frameSize - corner;

            for (const auto& area : { juce::Rectangle<int> (0, top, corner, corner), juce::Rectangle<int> (right, top, corner, corner),
                                      juce::Rectangle<int> (0, bottom, corner, corner), juce::Rectangle<int> (right, bottom, corner, corner) })
            {
                ASSERT_EQ (pictures::count (strip, area, isClear), corner * corner) << "frame " << k;
            }

            // And the knob itself is solid in the middle of every frame.
            ASSERT_EQ (strip.getPixelAt (128, top + 128).getAlpha(), 255) << "frame " << k;
        }
    }
}

TEST (Artwork, PointersSweepFromMinus135To135DegreesInEveryStrip)
{
    for (const auto* kind : stripKinds)
    {
        SCOPED_TRACE (kind);
        const PointerFinder finder (loadEmbeddedImage (juce::String ("knob_strip_") + kind + ".png"));

        // Frame k points at -135 + 270 k / 149 degrees; frame 74 is a hair left of
        // straight up (-0.9 degrees), frame 74.5 would be exactly up.
        for (const auto& [frame, expected] : { std::pair { 0, -135.0 }, std::pair { 37, -67.96 }, std::pair { 74, -0.91 },
                                               std::pair { 111, 66.14 }, std::pair { 149, 135.0 } })
        {
            EXPECT_NEAR (finder.angleOf (frame), expected, 2.0) << "frame " << frame;
        }
    }
}

TEST (Artwork, StripsDifferOnlyInTheColourOfTheBody)
{
    const auto main = loadEmbeddedImage ("knob_strip_main.png");

    struct Case
    {
        const char* kind;
        juce::Colour hue;
    };

    for (const auto& c : { Case { "freq", Colors::knobFreq }, Case { "gain", Colors::knobGain }, Case { "other", Colors::knobOther } })
    {
        SCOPED_TRACE (c.kind);
        const auto strip = loadEmbeddedImage (juce::String ("knob_strip_") + c.kind + ".png");

        // The same shape: the alpha of every pixel of a few frames matches the main strip's.
        for (const int frame : { 0, 74, 149 })
        {
            const auto area = juce::Rectangle<int> (0, frame * frameSize, frameSize, frameSize);
            int largest = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = 0; x < frameSize; ++x)
                    largest = juce::jmax (largest, std::abs (strip.getPixelAt (x, y).getAlpha() - main.getPixelAt (x, y).getAlpha()));

            EXPECT_LE (largest, 2) << "frame " << frame;
        }

        // The body ring carries the hue of the knob colour of the palette.
        const auto body = meanBodyColour (strip, 70.0, 90.0);
        EXPECT_LT (hueDistance (hueDegrees (body), hueDegrees (c.hue)), 25.0) << pictures::describe (body);
        EXPECT_GT (body.getSaturation(), 0.2f) << pictures::describe (body);
    }

    const auto grey = meanBodyColour (main, 70.0, 90.0);
    EXPECT_LT (grey.getSaturation(), 0.15f) << pictures::describe (grey);
    EXPECT_LT (grey.getBrightness(), 0.5f) << pictures::describe (grey);
}

TEST (Artwork, BackgroundsPutWoodAndRackPanelsWhereThePageExpectsThem)
{
    struct Case
    {
        const char* fileName;
        int height;
        std::vector<std::pair<int, int>> panels; // logical y ranges
    };

    for (const auto& c : { Case { "panel_bg.png", 1360, { { 98, 372 }, { 374, 648 } } },
                           Case { "panel_bg_compact.png", 808, { { 98, 372 } } } })
    {
        SCOPED_TRACE (c.fileName);
        const auto image = loadEmbeddedImage (c.fileName);
        ASSERT_EQ (image.getWidth(), 3048);
        ASSERT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (pictures::count (image, image.getBounds(), [] (juce::Colour p) { return p.getAlpha() != 255; }), 0);

        // The image is twice the logical size: logical (x, y) is pixel (2x, 2y).
        EXPECT_LT (meanLuminance (image, { 0, 0, 3048, 130 }), 0.15) << "header band";

        for (const auto x : { 8, 2956 })
            EXPECT_TRUE (warm (pictures::mean (image, { x, 200, 84, c.height - 240 }))) << "cheek at " << x;

        EXPECT_TRUE (warm (pictures::mean (image, { 200, 142, 2600, 48 }))) << "strip above the rack";
        EXPECT_TRUE (warm (pictures::mean (image, { 200, 2 * c.panels.back().second + 6, 2600, 40 }))) << "strip below";

        for (const auto& [top, bottom] : c.panels)
        {
            const auto y0 = 2 * top, y1 = 2 * bottom;
            const auto face = juce::Rectangle<int> (300, y0 + 60, 2400, y1 - y0 - 120);
            EXPECT_TRUE (neutralDark (pictures::mean (image, face))) << pictures::describe (pictures::mean (image, face));

            // Its edges within a few pixels of the logical positions.
            EXPECT_TRUE (warm (pictures::mean (image, { 80, y0 + 40, 8, 100 }))) << "wood left of the panel";
            EXPECT_TRUE (neutralDark (pictures::mean (image, { 106, y0 + 40, 8, 100 }))) << "panel at its left edge";
            EXPECT_TRUE (neutralDark (pictures::mean (image, { 2934, y0 + 40, 8, 100 }))) << "panel at its right edge";
            EXPECT_TRUE (warm (pictures::mean (image, { 2960, y0 + 40, 8, 100 }))) << "wood right of the panel";

            // A screw in each corner: a metal head, much lighter than the panel, about
            // 15 logical pixels in and 10 across (some 300 pixels of the image).
            for (const auto& [sx, sy] : { std::pair { 2 * (48 + 15), y0 + 30 }, std::pair { 2 * (1476 - 15), y0 + 30 },
                                          std::pair { 2 * (48 + 15), y1 - 30 }, std::pair { 2 * (1476 - 15), y1 - 30 } })
            {
                const auto head = juce::Rectangle<int> (sx - 16, sy - 16, 32, 32);
                const auto bright = pictures::count (image, head, [] (juce::Colour p) { return p.getBrightness() > 0.3f; });
                EXPECT_GT (bright, 60) << "screw at " << sx << ", " << sy;
            }
        }
    }
}

TEST (Artwork, VuFaceIsAPlainWarmPlateAndTheBezelHasItsWindowWhereTheMeterDraws)
{
    const auto face = loadEmbeddedImage ("vu_face.png");
    ASSERT_EQ (face.getWidth(), 600);
    ASSERT_EQ (face.getHeight(), 352);
    EXPECT_EQ (pictures::count (face, face.getBounds(), [] (juce::Colour p) { return p.getAlpha() != 255; }), 0);

    const auto mean = pictures::mean (face, face.getBounds());
    EXPECT_GT (mean.getRed(), mean.getGreen());
    EXPECT_GT (mean.getGreen(), mean.getBlue() + 20);
    EXPECT_GT (mean.getBrightness(), 0.6f);

    // No printed scale, text or needle: nowhere does the plate change sharply.
    int sharpSteps = 0;

    for (int y = 0; y < face.getHeight(); ++y)
    {
        for (int x = 1; x < face.getWidth(); ++x)
        {
            const auto a = face.getPixelAt (x - 1, y), b = face.getPixelAt (x, y);
            if (std::abs (a.getBrightness() - b.getBrightness()) > 0.08f)
                ++sharpSteps;
        }
    }

    EXPECT_LT (sharpSteps, 50);

    const auto bezel = loadEmbeddedImage ("vu_bezel.png");
    ASSERT_EQ (bezel.getWidth(), 600);
    ASSERT_EQ (bezel.getHeight(), 400);

    // The window: 7.8 % of 600 = 46.8 from the sides, 11.7 % of 400 = 46.8 from the
    // top and bottom. Clear a pixel inside its edges, solid a pixel outside.
    const auto window = juce::Rectangle<int> (48, 48, 552 - 48, 352 - 48);
    EXPECT_EQ (pictures::count (bezel, window, [] (juce::Colour p) { return p.getAlpha() != 0; }), 0);

    for (const auto& [x, y] : { std::pair { 45, 200 }, std::pair { 554, 200 }, std::pair { 300, 45 }, std::pair { 300, 354 },
                                std::pair { 20, 200 }, std::pair { 580, 200 }, std::pair { 300, 20 }, std::pair { 300, 380 },
                                std::pair { 45, 45 }, std::pair { 554, 354 } })
    {
        EXPECT_EQ (bezel.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    }
}
