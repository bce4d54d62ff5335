#include "editor/Filmstrip.h"

#include "editor/EmbeddedImages.h"

#include <cmath>

void Filmstrip::load (const juce::String& fileName, int frameCount)
{
    int size = 0;

    if (findEmbeddedFile (fileName, size) == nullptr)
        return;

    frames = frameCount;
    image = loadEmbeddedImage (fileName);

    if (image.isValid() && frames > 0)
        frameHeight = image.getHeight() / frames;
}

int Filmstrip::frameIndexFor (float position) const noexcept
{
    // NaN compares false both ways; it shows the first frame rather than an index
    // out of the strip.
    const auto p = position > 0.0f ? juce::jmin (position, 1.0f) : 0.0f;
    return static_cast<int> (std::floor (static_cast<float> (frames - 1) * p));
}

juce::Image Filmstrip::frameFor (float position) const
{
    return image.getClippedImage ({ 0, frameIndexFor (position) * frameHeight, image.getWidth(), frameHeight });
}
