/*
 * Paints components into images without a display and measures the result. render takes the
 * framework's snapshot and converts it to ARGB, save writes it as a PNG in a pictures folder
 * beside the executable, and snapshot combines the two at 100 % and, optionally, 200 %. The
 * measuring helpers first clip the requested region to the image, then read pixels through
 * read-only BitmapData, so a region reaching past an edge is measured only where it overlaps.
 */
#include "support/PictureHarness.h"

#include <cmath>

namespace pictures
{
    juce::Image render (juce::Component& component, float scale)
    {
        // Converting to ARGB gives every picture the same pixel format, whatever format the
        // snapshot produced, so the pixel readers below see alpha in every case.
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale)
            .convertedToFormat (juce::Image::ARGB);
    }

    juce::File save (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getChildFile ("pictures");
        folder.createDirectory();

        const auto file = folder.getChildFile (name + ".png");
        // FileOutputStream appends to an existing file, so the picture from an earlier run is
        // removed first; otherwise the new PNG would follow the old bytes.
        file.deleteFile();

        // When the stream cannot open, nothing is written, but the file is still returned.
        if (juce::FileOutputStream out (file); out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);

        return file;
    }

    juce::Image snapshot (juce::Component& component, const juce::String& name, bool alsoDouble)
    {
        auto picture = render (component);
        save (picture, name);

        // The 200 % picture is painted again at scale 2, not enlarged from the 100 % one, so it
        // shows real high-resolution drawing.
        if (alsoDouble)
            save (render (component, 2.0f), name + "@2x");

        return picture;
    }

    int distance (juce::Colour a, juce::Colour b)
    {
        // Per-channel absolute difference; for red 16 and 21, and green 32 and 42, with blue and
        // alpha equal, the result is max (5, 10, 0, 0) = 10.
        const auto d = [] (juce::uint8 x, juce::uint8 y) { return std::abs (static_cast<int> (x) - static_cast<int> (y)); };
        return juce::jmax (juce::jmax (d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen())),
                           juce::jmax (d (a.getBlue(), b.getBlue()), d (a.getAlpha(), b.getAlpha())));
    }

    bool near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // The bound is inclusive: with a distance of 10, tolerance 10 passes and tolerance 9
        // fails.
        return distance (actual, expected) <= tolerance;
    }

    int count (const juce::Image& image, juce::Rectangle<int> region,
               const std::function<bool (juce::Colour)>& predicate)
    {
        // Clipping keeps getPixelColour inside the image; a region wholly outside gives an empty
        // area and a count of 0.
        const auto area = region.getIntersection (image.getBounds());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (predicate (pixels.getPixelColour (x, y)))
                    ++n;

        return n;
    }

    juce::Colour mean (const juce::Image& image, juce::Rectangle<int> region)
    {
        const auto area = region.getIntersection (image.getBounds());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // Sums are kept in alpha, red, green, blue order and reordered for the Colour constructor
        // at the end.
        double sums[4] = {};

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                sums[0] += c.getAlpha();
                sums[1] += c.getRed();
                sums[2] += c.getGreen();
                sums[3] += c.getBlue();
            }
        }

        // An empty area divides by 1, so the all-zero sums give transparent black instead of
        // dividing by zero. For red values 100, 101 and 103, the mean is 304 / 3 = 101.33, which
        // rounds to 101.
        const auto n = juce::jmax (1.0, static_cast<double> (area.getWidth()) * area.getHeight());
        const auto channel = [n] (double sum) { return static_cast<juce::uint8> (juce::roundToInt (sum / n)); };
        return juce::Colour (channel (sums[1]), channel (sums[2]), channel (sums[3]), channel (sums[0]));
    }

    std::string describe (juce::Colour colour)
    {
        // Passing true includes alpha, so the text is eight hex digits with alpha first.
        return colour.toDisplayString (true).toStdString();
    }
} // namespace pictures
