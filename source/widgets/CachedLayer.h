#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/**
    A part of a component's painting that changes far less often than the
    component repaints, kept as an image at the device's pixel size.

    draw() paints the layer through the given function only when the pixel size
    or the caller's state key has changed since the last time (or after
    invalidate()), and otherwise copies the kept image, which at a pixel scale
    of 1 is a plain copy without resampling. At a pixel scale of 1, 2 or 4
    only the part within the clip's bounds is copied. Drawing into a transparent image
    and compositing it gives the same pixels as drawing directly, up to rounding.
*/
class CachedLayer
{
public:
    /** An empty layer, painted at the first draw(). */
    CachedLayer() = default;

    /** Draws the layer over (0, 0, width, height) of g, painting it anew first
        if needed. An opaque layer is kept without an alpha channel. */
    void draw (juce::Graphics& g, int width, int height, juce::int64 stateKey, bool opaque,
               const std::function<void (juce::Graphics&)>& paintLayer);

    /** Whether whole coordinates land on whole device pixels at this pixel scale,
        exactly (1, 2, 4): only then can a part of a layer be copied on its own,
        or two clips meet without sharing a row of device pixels. */
    static bool mapsWholePixels (float pixelScale) noexcept;

    /** Makes the next draw() paint the layer again. */
    void invalidate() noexcept { image = {}; }

private:
    juce::Image image;
    juce::int64 key = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedLayer)
};
