#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    A knob filmstrip: a vertical stack of square frames, frame 0 at the top, the
    pointer sweeping from -135 degrees in the first frame to +135 in the last.
*/
struct Filmstrip
{
    /** The number of frames every knob strip of the product holds. */
    static constexpr int standardFrameCount = 150;

    /** The decoded strip; null until loaded. */
    juce::Image image;

    /** The number of frames in the strip. */
    int frames = 1;

    /** The height of one frame in pixels (image height / frames). */
    int frameHeight = 0;

    /** True when the strip can be drawn from. */
    bool isUsable() const noexcept { return image.isValid() && frameHeight > 0; }

    /** Loads the embedded strip with this original file name. When no resource has
        that name the record is left as it was; otherwise frames becomes frameCount
        and frameHeight follows from the decoded image. */
    void load (const juce::String& fileName, int frameCount);

    /** The index of the frame that shows a slider at proportion position (clamped
        to 0...1): 0 gives the first frame, 1 the last, 0.5 the one below the middle. */
    int frameIndexFor (float position) const noexcept;

    /** The sub-image of the frame for this position. The strip must be usable. */
    juce::Image frameFor (float position) const;
};
