/*
 * Tests the bar meter and the gain reduction meter through their setters, getters and rendered
 * snapshots. The bar meter cases cover peak, hold and RMS ballistics, the clip light that only a
 * click clears, the -60 dB floor and its readout text, and the bar layout in stereo and mono. The
 * gain reduction cases check that its bars fill downward and how dual mode splits them. Each
 * setPeakLinear or setRmsLinear call is one meter update, so the tests step the ballistics by
 * counting calls.
 */
#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "support/MouseEvents.h"
#include "support/PictureHarness.h"
#include "widgets/BarMeter.h"
#include "widgets/GRMeter.h"

namespace
{
    // Sends only a mouse-down at (10, 10); that press alone is what the clip tests rely on to
    // clear the light.
    void clickOn (juce::Component& component)
    {
        component.mouseDown (orvane::test::mouseEventAt (component, { 10.0f, 10.0f }));
    }

    // 0.5 is -6.0206 dBFS.
    constexpr float halfScaleDb = -6.0206f;
} // namespace

TEST (BarMeter, LevelsConvertOnTheMetersFloor)
{
    // Zero, negative input and 0.001 (exactly -60 dBFS) and anything smaller all read the -60
    // floor. Above full scale the value goes positive and is not clipped.
    for (const auto& [linear, db] : { std::pair { 0.0f, -60.0f }, std::pair { -1.0f, -60.0f }, std::pair { 0.001f, -60.0f },
                                      std::pair { 0.00001f, -60.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.5f, halfScaleDb },
                                      std::pair { 2.0f, 6.0206f } })
    {
        EXPECT_NEAR (BarMeter::toDb (linear), db, 1.0e-3f) << linear;
    }

    // Only the floor itself shows "-inf"; -59.95 rounds to "-60.0", with one decimal place.
    EXPECT_EQ (BarMeter::readoutText (-60.0f), "-inf");
    EXPECT_EQ (BarMeter::readoutText (-59.95f), "-60.0");
    EXPECT_EQ (BarMeter::readoutText (-6.02f), "-6.0");
}

TEST (BarMeter, ClipLightsAtExactlyFullScaleAndOnlyAClickClearsIt)
{
    BarMeter in ("IN"), out ("OUT");

    // Clipping is per channel and begins at exactly 1.0: 0.999 on the left does not light, 1.0 on
    // the right does.
    in.setPeakLinear (0.999f, 1.0f);
    EXPECT_FALSE (in.hasClipped (0));
    EXPECT_TRUE (in.hasClipped (1));

    out.setPeakLinear (1.2f, 0.5f);
    EXPECT_TRUE (out.hasClipped (0));

    for (int i = 0; i < 100; ++i)
        in.setPeakLinear (0.0f, 0.0f);
    EXPECT_TRUE (in.hasClipped (1)) << "sticky through silence";

    // The click clears the clip light and also drops the hold to the floor, while the other meter
    // keeps both its clip and its hold.
    clickOn (in);
    EXPECT_FALSE (in.hasClipped (1));
    EXPECT_EQ (in.getHoldDb (0), -60.0f);
    EXPECT_TRUE (out.hasClipped (0)) << "a click on IN leaves OUT alone";
    EXPECT_GT (out.getHoldDb (0), 0.0f);
}

TEST (BarMeter, PeaksFallAtOnceAndHoldLinesAfter28Updates)
{
    BarMeter meter ("IN");
    meter.setPeakLinear (0.5f, 0.5f);
    EXPECT_NEAR (meter.getPeakDb (0), halfScaleDb, 1.0e-3f);
    EXPECT_NEAR (meter.getHoldDb (0), halfScaleDb, 1.0e-3f);

    // n silent updates: the bar at -6.02 - 1.5 n; the hold still for 28, then 0.8 per update.
    struct Case
    {
        int updates;
        float peak, hold;
    };

    int done = 0;

    // Worked case for 40 updates: the bar would be -6.02 - 60 but stops at -60. The hold falls for
    // 40 - 28 = 12 updates, 9.6 dB, to -15.62.
    for (const auto& c : { Case { 1, -7.5206f, halfScaleDb }, Case { 10, -21.0206f, halfScaleDb }, Case { 28, -48.0206f, halfScaleDb },
                           Case { 29, -49.5206f, -6.8206f }, Case { 30, -51.0206f, -7.6206f }, Case { 40, -60.0f, -15.6206f } })
    {
        // The update count carries over between cases, so each case adds only the updates beyond
        // the previous one.
        for (; done < c.updates; ++done)
            meter.setPeakLinear (0.0f, 0.0f);

        EXPECT_NEAR (meter.getPeakDb (0), c.peak, 1.0e-3f) << c.updates;
        EXPECT_NEAR (meter.getHoldDb (0), c.hold, 1.0e-3f) << c.updates;
    }

    for (int i = 0; i < 100; ++i)
        meter.setPeakLinear (0.0f, 0.0f);
    EXPECT_EQ (meter.getHoldDb (0), -60.0f);
    EXPECT_EQ (BarMeter::readoutText (meter.getHoldDb (0)), "-inf");
}

TEST (BarMeter, APeakEqualToTheHeldValueRestartsTheHold)
{
    BarMeter meter ("OUT");
    meter.setPeakLinear (0.5f, 0.5f);

    for (int i = 0; i < 20; ++i)
        meter.setPeakLinear (0.0f, 0.0f);

    // After 20 silent updates the hold still shows -6.02; an equal peak restarts its 28-update
    // count rather than being ignored.
    meter.setPeakLinear (0.5f, 0.5f);

    for (int i = 0; i < 28; ++i)
        meter.setPeakLinear (0.0f, 0.0f);

    EXPECT_NEAR (meter.getHoldDb (0), halfScaleDb, 1.0e-3f);
    meter.setPeakLinear (0.0f, 0.0f);
    EXPECT_NEAR (meter.getHoldDb (0), halfScaleDb - 0.8f, 1.0e-3f);
}

TEST (BarMeter, RmsRisesHalfwayAndFallsFifteenPercentPerUpdate)
{
    BarMeter meter ("IN");

    // From the initial -100: a reading of 0.1 (-20 dB) rises to -60, then -40, -30;
    // silence (-60) then falls 15 % of the way: -34.5.
    struct Case
    {
        float level, expected;
    };

    // The fourth step is -30 + 0.15 x (-60 + 30) = -34.5; the fifth is -34.5 + 0.15 x (-25.5) =
    // -38.325.
    for (const auto& c : { Case { 0.1f, -60.0f }, Case { 0.1f, -40.0f }, Case { 0.1f, -30.0f }, Case { 0.0f, -34.5f },
                           Case { 0.0f, -38.325f } })
    {
        meter.setRmsLinear (c.level, c.level);
        EXPECT_NEAR (meter.getRmsDb (0), c.expected, 1.0e-3f);
        EXPECT_NEAR (meter.getRmsDb (1), c.expected, 1.0e-3f);
    }
}

TEST (BarMeter, StereoDrawsTwoBarsAndMonoOneWithTheFirstChannel)
{
    BarMeter meter ("IN");
    meter.setSize (86, 252);
    meter.setStereo (true);

    for (int i = 0; i < 3; ++i)
    {
        meter.setPeakLinear (0.5f, 0.05f);
        meter.setRmsLinear (0.25f, 0.02f);
    }

    const auto stereo = pictures::snapshot (meter, "bar_meter_stereo");

    // Bars: width 86 - 10 - 24 - 4 = 48 from x 7; two of 22.5 with a 3-pixel gap.
    // Height 242 - 16 - 16 - 4 = 206 from y 23; -6 dB is 54 / 66 of the way up and
    // -26 dB 34 / 66: at y 80 the left bar is lit and the right one dark.
    const auto lit = [] (juce::Colour c) { return c.getGreen() > 100; };
    // x 18 lies in the left bar (7 to 29.5) and x 43 in the right one (32.5 to 55). The right
    // channel's 0.05 peak is -26 dB, lit at y 200 but dark at y 80.
    EXPECT_TRUE (lit (stereo.getPixelAt (18, 80)));
    EXPECT_FALSE (lit (stereo.getPixelAt (43, 80)));
    EXPECT_TRUE (lit (stereo.getPixelAt (43, 200)));

    meter.setStereo (false);
    const auto mono = pictures::snapshot (meter, "bar_meter_mono");
    EXPECT_TRUE (lit (mono.getPixelAt (18, 80)));
    // In mono a single full-width bar shows the first channel's -6 dB, so x 43 is now lit at y 80.
    EXPECT_TRUE (lit (mono.getPixelAt (43, 80))) << "one wide bar showing the first channel";
    EXPECT_TRUE (lit (mono.getPixelAt (30, 80))) << "no gap in the middle";
}

TEST (GRMeter, ReductionGrowsDownFromTheTopAndFillsTheBarAt20Db)
{
    GRMeter meter ("GR");
    meter.setSize (86, 252);
    const auto accentAt = [] (const juce::Image& image, int x, int y) { return pictures::near (image.getPixelAt (x, y), Colors::accent, 2); };

    // 5 dB is a quarter of the 20 dB scale: 206 / 4 = 51.5 pixels down from y 23, ending near y
    // 74.5, so y 72 is lit and y 78 is not.
    meter.setGainReduction (5.0f, 5.0f);
    const auto quarter = pictures::snapshot (meter, "gr_meter_5db");
    // Bars from y 23, 206 high: 5 dB reaches y 23 + 51.5.
    EXPECT_TRUE (accentAt (quarter, 30, 30));
    EXPECT_TRUE (accentAt (quarter, 30, 72));
    EXPECT_FALSE (accentAt (quarter, 30, 78));

    meter.setGainReduction (25.0f, 25.0f);
    const auto full = pictures::snapshot (meter, "gr_meter_25db");
    // 25 dB is past the 20 dB scale, so the bar fills to its bottom near y 229, while the stored
    // value stays 25.
    EXPECT_TRUE (accentAt (full, 30, 227));
    EXPECT_EQ (meter.getGainReduction (0), 25.0f) << "the readout shows the true value";

    // In dual mode the left 2 dB bar reaches only about y 43.6 and the right 10 dB bar about y
    // 126, so at y 60 only the right one is lit.
    meter.setDual (true);
    meter.setGainReduction (2.0f, 10.0f);
    const auto dual = pictures::snapshot (meter, "gr_meter_dual");
    EXPECT_FALSE (accentAt (dual, 18, 60));
    EXPECT_TRUE (accentAt (dual, 43, 60));
}
