#include "widgets/CachedLayer.h"

#include <cmath>

bool CachedLayer::mapsWholePixels (float pixelScale) noexcept
{
    // Dividing by a power of two and multiplying back is exact in floating point.
    int exponent = 0;
    return pixelScale > 0.0f && juce::approximatelyEqual (std::frexp (pixelScale, &exponent), 0.5f);
}

void CachedLayer::draw (juce::Graphics& g, int width, int height, juce::int64 stateKey, bool opaque,
                        const std::function<void (juce::Graphics&)>& paintLayer)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt (static_cast<float> (width) * pixelScale);
    const auto pixelHeight = juce::roundToInt (static_cast<float> (height) * pixelScale);

    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;

    if (! image.isValid() || image.getWidth() != pixelWidth || image.getHeight() != pixelHeight || key != stateKey)
    {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, pixelWidth, pixelHeight, ! opaque);
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (pixelScale));
        paintLayer (layer);
        key = stateKey;
    }

    const auto toUser = juce::AffineTransform::scale (1.0f / pixelScale);

    if (! mapsWholePixels (pixelScale))
    {
        g.drawImageTransformed (image, toUser);
        return;
    }

    // The renderer prepares the whole of an image that lies within the window's
    // dirty bounds and then cuts every gap between the dirty rectangles out of
    // it, line by line: for a layer as large as the window that cost many
    // times the copy itself. Only the part within the clip's bounds is drawn,
    // from the same pixels at the same whole device pixels.
    const auto part = (g.getClipBounds().toFloat() * pixelScale).getSmallestIntegerContainer().getIntersection (image.getBounds());

    if (! part.isEmpty())
        g.drawImageTransformed (image.getClippedImage (part),
                                juce::AffineTransform::translation (static_cast<float> (part.getX()), static_cast<float> (part.getY())).followedBy (toUser));
}
