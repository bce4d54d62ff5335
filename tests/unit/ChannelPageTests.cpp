/*
 * Lays out and draws a ChannelPage and checks its child bounds against exact pixel rectangles. The
 * full view is 1524 × 612; the compact view is 1524 × 336, where the displays hide and the lower
 * rack moves up into the top rack's place. Channel layout reaches the page only through
 * updateMeters with a MeterState's channel count, so stereo controls change on the tick after the
 * count changes. Other tests read meters and captions, save reference pictures, try degenerate
 * sizes and scan rendered pixels for doubled shading.
 */
#include <gtest/gtest.h>

#include "editor/ChannelPage.h"
#include "editor/Colors.h"
#include "editor/ConsoleLookAndFeel.h"
#include "processor/OrvaneChannelProcessor.h"
#include "support/PictureHarness.h"

namespace
{
    using R = juce::Rectangle<int>;

    struct ChannelPageTest : ::testing::Test
    {
        OrvaneChannelProcessor processor;
        // The page gets its own MeterState, not the processor's, so tests can set readings
        // directly before each tick.
        std::shared_ptr<MeterState> meters = std::make_shared<MeterState>();
        ChannelPage page { processor.valueTreeState, meters };

        void layOut (bool compact)
        {
            page.compact = compact;
            page.setSize (1524, compact ? 336 : 612);
            // setSize calls resized only when the size changes. Switching compact at the same size
            // would not lay the page out again without this call.
            page.resized();
        }

        void tick (int channels)
        {
            meters->numChannels = channels;
            page.updateMeters (*meters);
        }
    };
} // namespace

TEST_F (ChannelPageTest, FullViewBoundsMatchTheLayoutTable)
{
    layOut (false);
    // lowerArea starts at 306, just under rackArea (30 + 276), and the section row at 318 sits 12
    // pixels inside it.
    EXPECT_EQ (page.rackArea, R (48, 30, 1428, 276));
    EXPECT_EQ (page.lowerArea, R (48, 306, 1428, 276));
    EXPECT_EQ (page.eqDisplay.getBounds(), R (148, 42, 589, 252));
    EXPECT_EQ (page.grHistory.getBounds(), R (743, 42, 356, 252));
    EXPECT_EQ (page.inMeter.getBounds(), R (1107, 42, 86, 252));
    EXPECT_EQ (page.grMeter.getBounds(), R (1197, 42, 86, 252));
    EXPECT_EQ (page.outMeter.getBounds(), R (1287, 42, 87, 252));
    EXPECT_EQ (page.displayArea, R (148, 42, 1226, 252));

    // The sections tile the row without gaps: each x is the previous x plus its width (148 + 102 =
    // 250 … 1286 + 90 = 1376). The row ends where rightStrip begins, and leftStrip fills 48–148.
    const int xs[] = { 148, 250, 340, 635, 882, 1077, 1286 };
    const int widths[] = { 102, 90, 295, 247, 195, 209, 90 };

    for (size_t s = 0; s < 7; ++s)
        EXPECT_EQ (page.sections[s], R (xs[s], 318, widths[s], 252)) << s;

    EXPECT_EQ (page.inputGainKnob->getBounds(), R (156, 375, 86, 86));
    EXPECT_EQ (page.hpfFreqKnob->getBounds(), R (252, 375, 86, 86));
    EXPECT_EQ (page.outputGainKnob->getBounds(), R (1288, 375, 86, 86));
    EXPECT_EQ (page.lfGainKnob->getBounds(), R (346, 375, 86, 86));
    EXPECT_EQ (page.mfGainKnob->getBounds(), R (444, 375, 86, 86));
    EXPECT_EQ (page.mfFreqKnob->getBounds(), R (444, 459, 86, 86));
    EXPECT_EQ (page.hfGainKnob->getBounds(), R (542, 375, 86, 86));
    EXPECT_EQ (page.lfFreqSwitch->getBounds(), R (353, 477, 72, 40));
    EXPECT_EQ (page.hfFreqSwitch->getBounds(), R (549, 477, 72, 40));
    EXPECT_EQ (page.compThreshKnob->getBounds(), R (660, 375, 86, 86));
    EXPECT_EQ (page.compReleaseKnob->getBounds(), R (771, 375, 86, 86));
    EXPECT_EQ (page.compMakeupKnob->getBounds(), R (660, 459, 86, 86));
    EXPECT_EQ (page.compScHpfKnob->getBounds(), R (771, 459, 86, 86));
    EXPECT_EQ (page.polarityDot->getBounds(), R (184, 481, 30, 30));
    EXPECT_EQ (page.vuMeter->getBounds(), R (886, 396, 187, 120));
    EXPECT_EQ (page.silkTextureKnob->getBounds(), R (1138, 375, 86, 86));
    EXPECT_EQ (page.leftStrip, R (48, 318, 100, 252));
    EXPECT_EQ (page.rightStrip, R (1376, 318, 100, 252));
}

TEST_F (ChannelPageTest, CompactViewMovesTheLowerRackUpAndHidesTheDisplays)
{
    layOut (true);
    EXPECT_TRUE (page.rackArea.isEmpty());
    EXPECT_TRUE (page.displayArea.isEmpty());
    // Compact puts the lower rack at y 30, so every lower control moves up by 276: inputGainKnob
    // goes from 375 to 99 and vuMeter from 396 to 120.
    EXPECT_EQ (page.lowerArea, R (48, 30, 1428, 276));

    for (auto* display : std::initializer_list<juce::Component*> { &page.eqDisplay, &page.grHistory, &page.inMeter, &page.grMeter, &page.outMeter })
        EXPECT_FALSE (display->isVisible());

    EXPECT_EQ (page.sections[ChannelPage::eq], R (340, 42, 295, 252));
    EXPECT_EQ (page.inputGainKnob->getBounds(), R (156, 99, 86, 86));
    EXPECT_EQ (page.mfFreqKnob->getBounds(), R (444, 183, 86, 86));
    EXPECT_EQ (page.lfFreqSwitch->getBounds(), R (353, 201, 72, 40));
    EXPECT_EQ (page.polarityDot->getBounds(), R (184, 205, 30, 30));
    EXPECT_EQ (page.vuMeter->getBounds(), R (886, 120, 187, 120));
    EXPECT_EQ (page.leftStrip, R (48, 42, 100, 252));

    // Returning to the full view must show the displays again.
    layOut (false);
    EXPECT_TRUE (page.eqDisplay.isVisible());
}

TEST_F (ChannelPageTest, StereoControlsAppearOnTheNextTickAndGoAgainInMono)
{
    layOut (false);
    EXPECT_FALSE (page.stWidthKnob->isVisible());
    EXPECT_FALSE (page.compLinkToggle->isVisible());

    // Stereo makes the VU 200 pixels high instead of 120 and moves its top 40 up (396 to 356). The
    // compact check below is the same top less 276 (356 to 80).
    tick (2);
    EXPECT_TRUE (page.stWidthKnob->isVisible());
    EXPECT_TRUE (page.monoMakerHzKnob->isVisible());
    EXPECT_TRUE (page.compLinkToggle->isVisible());
    EXPECT_EQ (page.vuMeter->getBounds(), R (886, 356, 187, 200));
    EXPECT_EQ (page.stWidthKnob->getBounds(), R (1089, 459, 86, 86));
    EXPECT_EQ (page.monoMakerHzKnob->getBounds(), R (1187, 459, 86, 86));
    EXPECT_EQ (page.compLinkToggle->getY(), page.compOnToggle->getY());
    EXPECT_EQ (page.compLinkToggle->getX(), page.compOnToggle->getX() + 108);
    EXPECT_TRUE (page.inMeter.isStereo());

    layOut (true);
    EXPECT_EQ (page.vuMeter->getBounds(), R (886, 80, 187, 200));

    tick (1);
    EXPECT_FALSE (page.stWidthKnob->isVisible());
    EXPECT_EQ (page.vuMeter->getBounds(), R (886, 120, 187, 120));
}

TEST_F (ChannelPageTest, MetersFollowTheRecordAndTheSilkCaptionTheMode)
{
    layOut (false);
    meters->inPeak = 0.5f;
    meters->inRms = 0.25f;
    meters->grDb = 4.0f;
    tick (1);
    // inPeak 0.5 gives 20·log10(0.5) ≈ -6.0206 dB. The needle check below maps RMS 0.25 (-12.0412
    // dB) as -60 + 0.3 × (dB + 60) ≈ -45.61.
    EXPECT_NEAR (page.inMeter.getPeakDb (0), -6.0206f, 1.0e-3f);
    EXPECT_EQ (page.grMeter.getGainReduction (0), 4.0f);
    EXPECT_EQ (page.silkTextureKnob->getNameText(), "AMOUNT - OFF");

    // The VU takes the input pair by default, the gain-reduction pair unchanged for source 2.
    EXPECT_NEAR (page.vuMeter->getNeedleDb (0), -60.0f + 0.3f * (-12.0412f + 60.0f), 1.0e-3f);

    auto* mode = processor.valueTreeState.getParameter ("bloomMode");
    // convertTo0to1 turns mode value 1 into the parameter's normalised range before the host is
    // notified. The caption is checked only after the next tick.
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    tick (1);
    EXPECT_EQ (page.silkTextureKnob->getNameText(), "AMOUNT - AIR");

    // Stereo with the link on: one gain-reduction bar; off: two.
    auto* link = processor.valueTreeState.getParameter ("compLink");
    link->setValueNotifyingHost (1.0f);
    tick (2);
    EXPECT_FALSE (page.grMeter.isDual());
    link->setValueNotifyingHost (0.0f);
    tick (2);
    EXPECT_TRUE (page.grMeter.isDual());
}

TEST_F (ChannelPageTest, LooksLikeTheConsoleWithAndWithoutPanelArt)
{
    ConsoleLookAndFeel lookAndFeel;
    page.setLookAndFeel (&lookAndFeel);
    layOut (false);
    tick (2);

    // Without the editor's background the page draws its own racks.
    page.hasPanelArt = false;
    const auto own = pictures::snapshot (page, "channel_page_own_racks", false);
    // The sampled point (700, 314) lies in the lower rack, between its top at 306 and the sections
    // at 318. With no panel art, it must be within 8 of Colors::panel.
    EXPECT_TRUE (pictures::near (own.getPixelAt (700, 320 - 6), Colors::panel, 8)) << pictures::describe (own.getPixelAt (700, 314));

    page.hasPanelArt = true;
    pictures::snapshot (page, "channel_page_full");
    layOut (true);
    pictures::snapshot (page, "channel_page_compact", false);
    // The look-and-feel is a local destroyed at the end of the test, so the page must let go of it
    // first. JUCE asserts when a LookAndFeel is deleted while a component still uses it.
    page.setLookAndFeel (nullptr);
}

TEST_F (ChannelPageTest, TooSmallOrEmptyPagesLayOutWithoutNegativeSizes)
{
    // The editor lays the page out once before giving it its bounds.
    for (const auto compact : { false, true })
    {
        // Each width is far narrower than the 1524 the layout is built for, and the height is half
        // the width. No child and no section may come out with a negative size.
        for (const auto width : { 0, 1, 40, 200, 700 })
        {
            page.compact = compact;
            page.setSize (width, width / 2);
            page.resized();

            for (auto* child : page.getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << width;
                EXPECT_GE (child->getHeight(), 0) << width;
            }

            for (const auto& section : page.sections)
                EXPECT_GE (section.getWidth(), 0) << width;
        }
    }
}

TEST_F (ChannelPageTest, TheGlassShadesEveryPixelOfTheRackOnceAtEverySize)
{
    // The glass is copied from a cached layer in four strips along the rack's
    // edges. Where two strips met on a pixel (at a size that puts their edge
    // between device pixels) that pixel would be shaded twice: a darker row
    // across a side strip. Over a bare rack each column of a side, below the
    // top strip's shade and above the bottom strip's, must be one colour.
    layOut (false);

    for (auto* widget : std::initializer_list<juce::Component*> { &page.eqDisplay, &page.grHistory, &page.inMeter, &page.grMeter, &page.outMeter })
        widget->setVisible (false);

    const auto a = page.displayArea.toFloat();
    // Rows within 17 pixels of displayArea's top or 8 of its bottom are left out of the
    // comparison. Only columns from 2 to 12 pixels inside the left edge and from 7 to 2 inside the
    // right edge are scanned.
    constexpr float topShade = 17.0f, bottomShade = 8.0f, sideShade = 12.0f;

    // The sizes the toolbar offers, and two a desktop's scaling can add.
    for (const auto scale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 1.1f, 1.3f })
    {
        const auto picture = pictures::render (page, scale);
        // Device rows are rounded inwards so that only pixels fully between the shades are
        // compared. At scale 1.25 with displayArea spanning y 42–294, top = ceil(59 × 1.25) = 74
        // and bottom = floor(286 × 1.25) = 357.
        const auto top = static_cast<int> (std::ceil ((a.getY() + topShade) * scale));
        const auto bottom = static_cast<int> (std::floor ((a.getBottom() - bottomShade) * scale));
        int worst = 0;

        for (const auto& [from, to] : { std::pair { a.getX() + 2.0f, a.getX() + sideShade }, std::pair { a.getRight() - 7.0f, a.getRight() - 2.0f } })
        {
            for (auto x = static_cast<int> (std::ceil (from * scale)); x < static_cast<int> (std::floor (to * scale)); ++x)
            {
                // Each column is compared with its own top pixel, so colour may change from column
                // to column. A row shaded twice shows up as a distance above 1 further down the
                // column.
                const auto first = picture.getPixelAt (x, top);

                for (auto y = top + 1; y < bottom; ++y)
                    worst = juce::jmax (worst, pictures::distance (first, picture.getPixelAt (x, y)));
            }
        }

        EXPECT_LE (worst, 1) << "scale " << scale;
    }
}
