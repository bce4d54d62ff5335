#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "editor/OrvaneChannelEditor.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/PictureHarness.h"

namespace
{
    using R = juce::Rectangle<int>;

    struct EditorTest : ::testing::Test
    {
        OrvaneChannelProcessor processor;

        std::unique_ptr<OrvaneChannelEditor> open()
        {
            return std::make_unique<OrvaneChannelEditor> (processor);
        }
    };

    /** Window sizes at each UI size, worked out by hand from 1524 x 680 and 1524 x 404. */
    struct SizeRow
    {
        int percent;
        int width, fullHeight, compactHeight;
    };

    const SizeRow sizeTable[] {
        { 100, 1524, 680, 404 },
        { 125, 1905, 850, 505 },
        { 150, 2286, 1020, 606 },
        { 175, 2667, 1190, 707 },
        { 200, 3048, 1360, 808 },
    };
} // namespace

TEST_F (EditorTest, OpensAtTheLogicalSizeWithTheToolbarAndPageInPlace)
{
    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 1524);
    EXPECT_EQ (editor->getHeight(), 680);
    EXPECT_FALSE (editor->isResizable());
    // The toolbar, the page and, over both, the layer that holds tooltips: no resize corner.
    ASSERT_EQ (editor->getNumChildComponents(), 3);
    auto* tooltipLayer = editor->getChildComponent (2);
    EXPECT_TRUE (tooltipLayer->isAlwaysOnTop());
    bool layerTakesClicks = true, childrenTakeClicks = true;
    tooltipLayer->getInterceptsMouseClicks (layerTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (layerTakesClicks || childrenTakeClicks) << "the tooltip layer would take the mouse from the controls";
    EXPECT_EQ (tooltipLayer->getBounds(), R (0, 0, 1524, 680));
    EXPECT_EQ (editor->getScalePercent(), 100);
    EXPECT_EQ (editor->toolbar.uiScalePercent, 100);
    EXPECT_EQ (editor->toolbar.getBounds(), R (210, 0, 1314, 68));
    EXPECT_EQ (editor->page.getBounds(), R (0, 68, 1524, 612));
    EXPECT_EQ (&editor->page.getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_EQ (&editor->page.inputGainKnob->getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_NE (dynamic_cast<ConsoleLookAndFeel*> (&editor->getLookAndFeel()), nullptr);

    // The processor hands out the same editor class to hosts.
    std::unique_ptr<juce::AudioProcessorEditor> fromHost (processor.createEditor());
    EXPECT_NE (dynamic_cast<OrvaneChannelEditor*> (fromHost.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorTest, EveryUiSizeInBothViewsScalesTheLogicalLayout)
{
    auto editor = open();

    for (const auto& row : sizeTable)
    {
        for (const auto compact : { false, true })
        {
            SCOPED_TRACE (juce::String (row.percent) + (compact ? " compact" : " full"));

            if (editor->isCompact() != compact)
                editor->toggleCompact();

            editor->applyUiSize (row.percent);
            EXPECT_EQ (editor->getWidth(), row.width);
            EXPECT_EQ (editor->getHeight(), compact ? row.compactHeight : row.fullHeight);
            EXPECT_EQ (editor->toolbar.uiScalePercent, row.percent);

            // Logical bounds stay put; the transform maps them onto the window.
            const auto s = static_cast<float> (row.percent) / 100.0f;
            EXPECT_EQ (editor->page.getBounds(), R (0, 68, 1524, compact ? 336 : 612));
            EXPECT_EQ (editor->toolbar.getBoundsInParent(), R (210, 0, 1314, 68).toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer());
            EXPECT_EQ (editor->page.getBoundsInParent().getBottom(), editor->getHeight());
        }
    }
}

TEST_F (EditorTest, UiSizesAreClampedAndTheCompactToggleKeepsTheSize)
{
    auto editor = open();

    editor->applyUiSize (50);
    EXPECT_EQ (editor->getScalePercent(), 100);
    EXPECT_EQ (editor->getWidth(), 1524);
    editor->applyUiSize (300);
    EXPECT_EQ (editor->getScalePercent(), 200);
    EXPECT_EQ (editor->getWidth(), 3048);
    EXPECT_EQ (editor->toolbar.uiScalePercent, 200);

    // The toolbar's menu asks through its callback; the editor applies the size.
    editor->toolbar.optionsMenuChosen (33); // "150 %"
    EXPECT_EQ (editor->getBounds(), R (0, 0, 2286, 1020));

    // The advanced button toggles through the toolbar's other callback.
    auto& advanced = editor->toolbar.getAdvancedButton();
    advanced.onClick();
    EXPECT_EQ (editor->getBounds(), R (0, 0, 2286, 606));
    EXPECT_TRUE (editor->page.compact);
    EXPECT_TRUE (advanced.compact);
    EXPECT_TRUE (processor.compactView);
    EXPECT_FALSE (editor->page.eqDisplay.isVisible());

    advanced.onClick();
    EXPECT_EQ (editor->getBounds(), R (0, 0, 2286, 1020));
    EXPECT_FALSE (editor->page.compact);
    EXPECT_FALSE (advanced.compact);
    EXPECT_FALSE (processor.compactView);
    EXPECT_TRUE (editor->page.eqDisplay.isVisible());
}

TEST_F (EditorTest, CompactViewSurvivesReopenAndStateButTheSizeDoesNot)
{
    {
        auto editor = open();
        editor->applyUiSize (200);
        editor->toggleCompact();
        EXPECT_EQ (editor->getBounds(), R (0, 0, 3048, 808));
    }

    // Reopened: still compact, back at 100 %, the rack hidden and the chevrons down.
    {
        auto editor = open();
        EXPECT_EQ (editor->getBounds(), R (0, 0, 1524, 404));
        EXPECT_EQ (editor->getScalePercent(), 100);
        EXPECT_EQ (editor->toolbar.uiScalePercent, 100);
        EXPECT_TRUE (editor->page.compact);
        EXPECT_TRUE (editor->toolbar.getAdvancedButton().compact);
        EXPECT_EQ (editor->page.getBounds(), R (0, 68, 1524, 336));
        EXPECT_FALSE (editor->page.grHistory.isVisible());
    }

    // The plug-in state carries the view to another instance, and back again.
    juce::MemoryBlock compactState;
    processor.getStateInformation (compactState);

    OrvaneChannelProcessor other;
    other.setStateInformation (compactState.getData(), static_cast<int> (compactState.getSize()));
    {
        OrvaneChannelEditor editor (other);
        EXPECT_TRUE (editor.isCompact());
        EXPECT_EQ (editor.getHeight(), 404);
        editor.toggleCompact();
    }

    juce::MemoryBlock fullState;
    other.getStateInformation (fullState);
    processor.setStateInformation (fullState.getData(), static_cast<int> (fullState.getSize()));
    auto editor = open();
    EXPECT_FALSE (editor->isCompact());
    EXPECT_EQ (editor->getHeight(), 680);
}

TEST_F (EditorTest, VuCalibrationIsReadAsATruncatedIndex)
{
    auto editor = open();
    auto* raw = processor.valueTreeState.getRawParameterValue (orvane::ParamIDs::vuCalibration);

    // Raw values as a host or an odd state might leave them; anything that is not
    // index 1 or 2 reads as -18 dBFS.
    const std::pair<float, float> cases[] {
        { 0.0f, -18.0f },
        { 1.0f, -20.0f },
        { 1.9f, -20.0f },
        { 2.0f, -14.0f },
        { 2.99f, -14.0f },
        { 3.0f, -18.0f },
        { -0.5f, -18.0f },
        { -1.0f, -18.0f },
        { 7.0f, -18.0f },
    };

    for (const auto& [value, reference] : cases)
    {
        raw->store (value);
        editor->timerCallback();
        EXPECT_FLOAT_EQ (editor->page.vuMeter->getReferenceDb(), reference) << value;
    }
}

TEST_F (EditorTest, PaintsHeaderBrandAndArtAndCopesWithoutArt)
{
    auto editor = open();
    editor->timerCallback();

    const auto withArt = pictures::render (*editor);
    pictures::save (withArt, "editor_full");

    // Header band in the panel colour to the left of the toolbar, the brand in the
    // accent colour centred in (16, 0, 190, 68), the hairline below the band.
    EXPECT_TRUE (pictures::near (withArt.getPixelAt (5, 5), Colors::panel, 0)) << pictures::describe (withArt.getPixelAt (5, 5));
    const auto brandPixels = [] (const juce::Image& image) {
        return pictures::count (image, { 16, 0, 190, 68 }, [] (juce::Colour c) { return pictures::near (c, Colors::accent, 24); });
    };
    EXPECT_GT (brandPixels (withArt), 150);
    EXPECT_EQ (pictures::count (withArt, { 16, 0, 190, 24 }, [] (juce::Colour c) { return pictures::near (c, Colors::accent, 60); }), 0);
    EXPECT_EQ (pictures::count (withArt, { 16, 44, 190, 24 }, [] (juce::Colour c) { return pictures::near (c, Colors::accent, 60); }), 0);
    EXPECT_TRUE (pictures::near (withArt.getPixelAt (100, 68), Colors::panelLine, 0)) << pictures::describe (withArt.getPixelAt (100, 68));

    // The background art shows around the racks: wood at the cheeks, not the flat fill.
    const auto cheek = pictures::mean (withArt, { 4, 200, 24, 300 });
    EXPECT_GT (cheek.getRed(), cheek.getBlue() + 10) << pictures::describe (cheek);

    // Without any art the window is the plain fill around racks the page draws itself.
    editor->backgrounds = {};
    editor->page.hasPanelArt = false;
    const auto withoutArt = pictures::render (*editor);
    pictures::save (withoutArt, "editor_full_without_art");
    EXPECT_TRUE (pictures::near (pictures::mean (withoutArt, { 4, 200, 24, 300 }), Colors::bg, 2)) << pictures::describe (pictures::mean (withoutArt, { 4, 200, 24, 300 }));
    EXPECT_TRUE (pictures::near (withoutArt.getPixelAt (700, 68 + 314), Colors::panel, 8)) << pictures::describe (withoutArt.getPixelAt (700, 382));
    EXPECT_TRUE (pictures::near (withoutArt.getPixelAt (5, 5), Colors::panel, 0));
    EXPECT_EQ (brandPixels (withoutArt), brandPixels (withArt));
    EXPECT_TRUE (pictures::near (withoutArt.getPixelAt (100, 68), Colors::panelLine, 0));
}

TEST_F (EditorTest, PicturesAtEveryViewAndSize)
{
    auto editor = open();
    editor->timerCallback();

    for (const auto compact : { false, true })
    {
        if (editor->isCompact() != compact)
            editor->toggleCompact();

        for (const auto percent : { 100, 200 })
        {
            editor->applyUiSize (percent);
            const auto picture = pictures::render (*editor);
            pictures::save (picture, juce::String ("editor_") + (compact ? "compact" : "full") + (percent == 200 ? "_200" : "_100"));
            EXPECT_EQ (picture.getWidth(), percent == 200 ? 3048 : 1524);

            // The brand's box scales with the rest: its accent pixels stay inside the header band.
            const auto header = percent * 68 / 100;
            EXPECT_EQ (pictures::count (picture, { 0, header + 1, percent * 210 / 100, 4 }, [] (juce::Colour c) { return pictures::near (c, Colors::accent, 24); }), 0);
            EXPECT_GT (pictures::count (picture, { 0, 0, percent * 210 / 100, header }, [] (juce::Colour c) { return pictures::near (c, Colors::accent, 24); }), 100);
        }
    }
}

TEST_F (EditorTest, TheMouseWheelTurnsAKnobUpAndDown)
{
    auto editor = open();
    auto& slider = editor->page.outputGainKnob->getSlider();
    auto* value = processor.valueTreeState.getRawParameterValue (orvane::ParamIDs::outputGain);

    // A wheel event with no button held, each a moment after the one before (the
    // framework drops a second event with the same time as a duplicate).
    auto when = juce::Time::getCurrentTime();
    const auto turn = [&slider, &when] (float notches) {
        constexpr float notch = 0.25f; // the wheel delta of one notch of a common mouse
        when += juce::RelativeTime::milliseconds (50);
        const auto at = slider.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                      when, at, when, 0, false);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = notches * notch;
        slider.mouseWheelMove (event, wheel);
    };

    const auto start = value->load();
    turn (1.0f);
    const auto up = value->load();
    EXPECT_GT (up, start);

    turn (-1.0f);
    turn (-1.0f);
    EXPECT_LT (value->load(), start);
}
