#include "widgets/CachedLayer.h"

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

    if (juce::approximatelyEqual (pixelScale, 1.0f))
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale));
}
