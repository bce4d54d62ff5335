/*
 * Tests the analog VU widget through its statics, its setters and rendered pictures. angleForVu
 * maps a VU reading to a needle angle in radians. vuFor turns a needle's dB into VU against the
 * level set by setReferenceDb. Each setLevels call moves every needle one ballistic step. The
 * helpers below repeat setLevels until the needles settle and then read the angle back in degrees.
 * The picture tests render the meter with its image art and with the vector drawing that empty
 * images select, and check that a needle move stays inside the needleArea rectangles.
 */
#include <gtest/gtest.h>

#include "support/PictureHarness.h"
#include "widgets/AnalogVU.h"

#include <cmath>

namespace
{
    // angleForVu returns radians, while every expected angle in these tests is written in degrees.
    constexpr float degreesPerRadian = 180.0f / juce::MathConstants<float>::pi;

    // Chains both mappings, so the result depends on the reference level as well as on the scale.
    float needleDegrees (const AnalogVU& vu, int channel = 0)
    {
        return AnalogVU::angleForVu (vu.vuFor (vu.getNeedleDb (channel))) * degreesPerRadian;
    }

    // Sixty updates leave about 0.7^60, some 5e-10, of a step still to go, so the needle counts as
    // settled at the target.
    void settle (AnalogVU& vu, float left, float right, int updates = 60)
    {
        for (int i = 0; i < updates; ++i)
            vu.setLevels (left, right);
    }

    /** True when the pixel is the needle's red rather than the plate's cream. */
    bool isNeedleRed (juce::Colour c)
    {
        // The 50-step margin on 0-255 channels keeps warm cream and shaded plate pixels from
        // passing as red.
        return c.getRed() > c.getGreen() + 50 && c.getRed() > c.getBlue() + 50;
    }
} // namespace

TEST (AnalogVU, ScaleIsLinearInAmplitudeBetweenItsStops)
{
    // Angles worked out by hand from the amplitudes (-4 VU: amplitude 0.631, 0.4045 of
    // the span, -9.93 degrees): the 104 degrees between the stops span
    // the amplitudes 0.1 (-20 VU) to 1.4125 (+3 VU).
    struct Case
    {
        float vu, degrees;
    };

    // Worked case for 0 VU: amplitude 1.0 is (1 - 0.1) / 1.3125 = 0.686 of the 104 degrees, which
    // is 71.3 degrees, so 19.31 from the left stop at -52. Readings at or below -20 VU, or at or
    // above +3 VU, pin to the stops.
    for (const auto& c : { Case { 0.0f, 19.312f }, Case { -20.0f, -52.0f }, Case { -20.01f, -52.0f }, Case { -40.0f, -52.0f },
                           Case { 3.0f, 52.0f }, Case { 10.0f, 52.0f }, Case { -6.0f, -20.212f }, Case { -10.0f, -34.867f },
                           Case { 1.0f, 28.980f }, Case { -3.0f, -3.829f } })
    {
        EXPECT_NEAR (AnalogVU::angleForVu (c.vu) * degreesPerRadian, c.degrees, 0.01f) << c.vu << " VU";
    }
}

TEST (AnalogVU, CalibrationSetsWhereZeroVuIs)
{
    AnalogVU vu;

    struct Case
    {
        float reference, level, degrees;
    };

    // The reference is the level that reads 0 VU. With -18, a level of -38 is -20 VU (left stop)
    // and -15 is +3 VU (right stop). Reference -14 with level -18 reads -4 VU (-9.93 degrees);
    // reference -20 reads +2 VU, which is 0.883 of the span, or 39.83 degrees.
    for (const auto& c : { Case { -18.0f, -18.0f, 19.312f }, Case { -18.0f, -38.0f, -52.0f }, Case { -18.0f, -50.0f, -52.0f },
                           Case { -18.0f, -15.0f, 52.0f }, Case { -18.0f, -3.0f, 52.0f }, Case { -14.0f, -18.0f, -9.929f },
                           Case { -20.0f, -18.0f, 39.829f } })
    {
        // One meter is reused for every case, so each case must settle fully from wherever the
        // previous one left the needle.
        vu.setReferenceDb (c.reference);
        settle (vu, c.level, c.level);
        EXPECT_NEAR (needleDegrees (vu), c.degrees, 0.05f) << c.reference << " / " << c.level;
    }
}

TEST (AnalogVU, GainReductionReadsDownFromZeroVu)
{
    AnalogVU vu;
    // With source 2 the levels are taken as gain reduction: 6 dB reads -6 VU, 25 dB reads -23 VU,
    // and a negative reduction reads 0, never above.
    vu.setSource (2);

    for (const auto& [reduction, shownVu] : { std::pair { 0.0f, 0.0f }, std::pair { 6.0f, -6.0f }, std::pair { 25.0f, -23.0f },
                                              std::pair { -3.0f, 0.0f } })
    {
        settle (vu, reduction, reduction);
        EXPECT_NEAR (vu.vuFor (vu.getNeedleDb (0)), shownVu, 0.01f) << reduction;
    }

    // -23 VU lies beyond the -20 VU stop, so the needle is clamped there.
    settle (vu, 25.0f, 25.0f);
    EXPECT_NEAR (needleDegrees (vu), -52.0f, 0.01f) << "more than 20 dB rests at the left stop";
}

TEST (AnalogVU, NeedlesReach63PercentAfterThreeTicksAnd99AfterThirteen)
{
    AnalogVU vu;
    // Needles start at -60 dB, the far end of the 60 dB step fed below.
    ASSERT_EQ (vu.getNeedleDb (0), -60.0f);

    // A step of 60 dB: 1 - 0.7^3 = 0.657 of it after 3 updates, 1 - 0.7^13 = 0.9903 after 13.
    for (int i = 0; i < 3; ++i)
        vu.setLevels (0.0f, -60.0f);
    EXPECT_NEAR (vu.getNeedleDb (0), -60.0f + 0.657f * 60.0f, 0.01f);
    // The right channel, fed its own starting level, stays put: each channel moves only toward its
    // own input.
    EXPECT_EQ (vu.getNeedleDb (1), -60.0f);

    for (int i = 3; i < 13; ++i)
        vu.setLevels (0.0f, -60.0f);
    EXPECT_NEAR (vu.getNeedleDb (0), -60.0f + 0.990311f * 60.0f, 0.01f);
}

TEST (AnalogVU, StereoStacksTwoMovements)
{
    AnalogVU vu;
    vu.setSize (187, 200);
    // In mono there is one movement, inset 1 pixel on every side: 187 x 200 gives 185 x 198.
    ASSERT_EQ (vu.movements().size(), 1u);
    EXPECT_EQ (vu.movements()[0], juce::Rectangle<float> (1.0f, 1.0f, 185.0f, 198.0f));

    vu.setStereo (true);
    const auto both = vu.movements();
    ASSERT_EQ (both.size(), 2u);
    // Stereo splits the 198-pixel height into two 96-pixel movements with a 6-pixel gap: 1 + 96 +
    // 6 = 103, and the lower one ends at 199.
    EXPECT_EQ (both[0], juce::Rectangle<float> (1.0f, 1.0f, 185.0f, 96.0f));
    EXPECT_EQ (both[1], juce::Rectangle<float> (1.0f, 103.0f, 185.0f, 96.0f));
}

TEST (AnalogVU, NeedleAndPlateAsAProducerSeesThem)
{
    struct Case
    {
        const char* name;
        bool images;
    };

    for (const auto& c : { Case { "vu_images", true }, Case { "vu_vector", false } })
    {
        SCOPED_TRACE (c.name);
        AnalogVU vu;

        // Empty images select the vector drawing, so both renderings are checked against the same
        // geometry except for the plate inset.
        if (! c.images)
            vu.setImages ({}, {});

        vu.setSize (187, 120);
        // The 19.312-degree needle expected below relies on -18 reading 0 VU without any call to
        // setReferenceDb.
        settle (vu, -18.0f, -18.0f);
        const auto picture = pictures::snapshot (vu, c.name);

        // The plate: with the bezel image its window is 7.8 % in from the sides and
        // 11.7 % from the top and bottom; without, 7 pixels in.
        const auto m = juce::Rectangle<float> (1.0f, 1.0f, 185.0f, 118.0f);
        const auto plate = c.images ? juce::Rectangle<float> (m.getX() + 0.078f * m.getWidth(), m.getY() + 0.117f * m.getHeight(),
                                                              m.getWidth() * (1.0f - 0.156f), m.getHeight() * (1.0f - 0.234f))
                                    : m.reduced (7.0f);

        // The needle at 0 VU, +19.3 degrees, from the pivot 1.22 plate heights below the plate's top.
        const auto pivot = juce::Point<float> (plate.getCentreX(), plate.getY() + 1.22f * plate.getHeight());
        const auto angle = 19.312f / degreesPerRadian;
        // The sample point is 0.935 plate heights from the pivot along the needle, about 0.34
        // plate heights below the plate's top, so it falls on the visible needle inside the plate.
        const auto onNeedle = pivot + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (0.85f * 1.10f * plate.getHeight());
        EXPECT_TRUE (isNeedleRed (picture.getPixelAt (juce::roundToInt (onNeedle.x), juce::roundToInt (onNeedle.y))))
            << pictures::describe (picture.getPixelAt (juce::roundToInt (onNeedle.x), juce::roundToInt (onNeedle.y)));

        // Warm cream where nothing is printed (right of the sheen, left of the "+").
        const auto cream = picture.getPixelAt (juce::roundToInt (plate.getX() + 0.3f * plate.getWidth()), juce::roundToInt (plate.getY() + 0.75f * plate.getHeight()));
        EXPECT_GT (cream.getRed(), cream.getBlue() + 30) << pictures::describe (cream);
        EXPECT_GT (cream.getBrightness(), 0.6f) << pictures::describe (cream);
    }

    AnalogVU stereo;
    stereo.setSize (187, 200);
    stereo.setStereo (true);
    settle (stereo, -18.0f, -24.0f);
    // The stereo picture is only recorded; nothing here checks its pixels.
    pictures::snapshot (stereo, "vu_stereo");
}

TEST (AnalogVU, ANeedleChangesOnlyPixelsWhereItWasAndWhereItIs)
{
    // A tick repaints only where each needle was and is: any pixel it changes
    // elsewhere would stay stale on screen. From rest to each stop and across,
    // in mono and stereo, with the art and with the vector substitute.
    for (const auto images : { true, false })
    {
        for (const auto stereo : { false, true })
        {
            AnalogVU vu;

            if (! images)
                vu.setImages ({}, {});

            vu.setSize (187, 200);
            vu.setStereo (stereo);

            for (const auto& [left, right] : { std::pair { -18.0f, -40.0f }, std::pair { 10.0f, -18.0f }, std::pair { -60.0f, 10.0f } })
            {
                // The repaint region is the union of each needle's area before and after the move,
                // which is what a tick would invalidate.
                juce::RectangleList<int> repainted;
                const auto channels = stereo ? 2 : 1;

                for (int c = 0; c < channels; ++c)
                    repainted.add (vu.needleArea (c));

                const auto before = pictures::render (vu);
                settle (vu, left, right);

                for (int c = 0; c < channels; ++c)
                    repainted.add (vu.needleArea (c));

                const auto after = pictures::render (vu);
                int changed = 0, outside = 0;

                for (int y = 0; y < before.getHeight(); ++y)
                    for (int x = 0; x < before.getWidth(); ++x)
                        if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                        {
                            ++changed;
                            // Any changed pixel outside that union would stay stale on screen,
                            // because only the union is repainted.
                            outside += repainted.containsPoint ({ x, y }) ? 0 : 1;
                        }

                SCOPED_TRACE (juce::String (images ? "art" : "vector") + (stereo ? " stereo " : " mono ") + juce::String (left) + " / " + juce::String (right));
                // Requiring real change keeps the zero-outside check from passing when the needle
                // did not move at all.
                EXPECT_GT (changed, 50) << "the needle must move";
                EXPECT_EQ (outside, 0);
            }
        }
    }
}
