/*
 * Checks that one LaidOutText kept across draws paints exactly the pixels Graphics::drawText
 * paints for the same text, box, font and justification. Each step renders both ways onto
 * identical dark images and compares every pixel. Steps either repeat the last arguments or change
 * one of them, so a layout reused after a change would show as a mismatch.
 */
#include <gtest/gtest.h>

#include "editor/Fonts.h"
#include "widgets/LaidOutText.h"

namespace
{
    juce::Image blank()
    {
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        image.clear (image.getBounds(), juce::Colour (0xff181a1f));
        return image;
    }

    // Walks a's size only, so it relies on b being at least as large; every image here comes from
    // blank(), 120 x 40.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
} // namespace

TEST (LaidOutText, DrawsWhatDrawTextDrawsAndFollowsEveryChange)
{
    // One layout kept across the steps: each step changes one thing it must
    // notice (the text, the box, the font, the justification), or nothing.
    struct Step
    {
        const char* text;
        juce::Rectangle<float> box;
        float fontHeight;
        bool bold;
        juce::Justification justification;
    };

    const Step steps[] = {
        { "-12", { 5.0f, 14.0f, 20.0f, 12.0f }, 9.0f, false, juce::Justification::centredRight },
        { "-12", { 5.0f, 14.0f, 20.0f, 12.0f }, 9.0f, false, juce::Justification::centredRight },
        { "+6", { 5.0f, 14.0f, 20.0f, 12.0f }, 9.0f, false, juce::Justification::centredRight },
        { "+6", { 7.5f, 3.25f, 20.0f, 12.0f }, 9.0f, false, juce::Justification::centredRight },
        { "+6", { 7.5f, 3.25f, 20.0f, 12.0f }, 11.0f, true, juce::Justification::centredRight },
        { "+6", { 7.5f, 3.25f, 20.0f, 12.0f }, 11.0f, true, juce::Justification::centred },
        { "10k", { 90.0f, 20.0f, 32.0f, 12.0f }, 9.0f, false, juce::Justification::centred },
    };

    LaidOutText laidOut;

    for (const auto& step : steps)
    {
        auto expected = blank(), actual = blank();

        // Both images get the same colour and font, so the only difference is the drawing path
        // chosen below.
        for (auto* image : { &expected, &actual })
        {
            juce::Graphics g (*image);
            g.setColour (juce::Colour (0xff8a8f98));
            g.setFont (cbcFont (step.fontHeight, step.bold));

            if (image == &expected)
                g.drawText (step.text, step.box, step.justification, false);
            else
                laidOut.draw (g, step.text, step.box, step.justification);
        }

        EXPECT_TRUE (samePixels (expected, actual)) << step.text << " in " << step.box.toString() << " at " << step.fontHeight;
    }
}
