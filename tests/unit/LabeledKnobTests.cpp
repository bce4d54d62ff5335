/*
 * Drives a LabeledKnob bound to the processor's mfGain parameter and checks its caption flash. A
 * value change shows the formatted value bright and holds it, then the caption fades out and the
 * dim name fades back in. The tests advance this by calling timerCallback directly, so the timing
 * is exact. Other tests cover the caption and slider layout at several heights, the range and
 * default taken from the parameter, and host changes from the message thread and from another
 * thread. The rest cover the knob's own timer and a picture rendered under ConsoleLookAndFeel.
 */
#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "editor/ConsoleLookAndFeel.h"
#include "processor/OrvaneChannelProcessor.h"
#include "support/MessagePump.h"
#include "support/PictureHarness.h"
#include "widgets/LabeledKnob.h"

#include <thread>

namespace
{
    // Each test gets a fresh processor and a knob attached to its mfGain at 86 x 101, the size the
    // picture test and the first layout case assume.
    struct LabeledKnobTest : ::testing::Test
    {
        OrvaneChannelProcessor processor;
        LabeledKnob knob { processor.valueTreeState, "mfGain", "MID GAIN", Colors::knobGain };

        void SetUp() override { knob.setSize (86, 101); }

        // Calls the timer callback directly, so a test advances the flash by an exact number of
        // ticks without depending on when the message loop's timers fire.
        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
                knob.timerCallback();
        }

        juce::String captionText() { return knob.getCaption().getText(); }
        juce::Colour captionColour() { return knob.getCaption().findColour (juce::Label::textColourId); }

        // Takes a value in plain dB and converts it to the parameter's normalised 0..1 before
        // setting it with host notification, as automation would; the thread test calls it off the
        // message thread.
        void setFromHost (float value)
        {
            auto* parameter = processor.valueTreeState.getParameter ("mfGain");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    };
} // namespace

TEST_F (LabeledKnobTest, StartsIdleShowingItsNameWithTheParametersRange)
{
    EXPECT_EQ (captionText(), "MID GAIN");
    EXPECT_EQ (captionColour(), Colors::textDim);
    EXPECT_FLOAT_EQ (knob.getCaption().getAlpha(), 1.0f);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::Idle);
    EXPECT_FALSE (knob.isFading());

    auto& slider = knob.getSlider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The slider's range, and its double-click value of 0 below, are the mfGain parameter's range
    // and default, read through the attachment.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 12.0);
    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), Colors::knobGain);

    // Double-click (or Alt-click) returns to the parameter's default.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.0);
}

// Traced by these checks: tick 54 ends the hold with alpha still 1. Each fade-out tick then
// removes a tenth, so after 9 more ticks (tick 63) alpha is 0.1. Tick 64 swaps in the dim name at
// alpha 0, nine ticks bring it to 0.9, and tick 74 reaches 1 and Idle.
TEST_F (LabeledKnobTest, AFlashHolds54TicksThenFadesOutInTenAndTheNameInInTen)
{
    knob.getSlider().setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (captionText(), "+3.0 dB");
    EXPECT_EQ (captionColour(), Colors::text);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::Holding);
    EXPECT_EQ (knob.getHoldTicks(), 54);
    EXPECT_TRUE (knob.isFading());

    tick (53);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::Holding);
    tick();
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::FadingOut);
    EXPECT_FLOAT_EQ (knob.getCaption().getAlpha(), 1.0f) << "the caption is untouched in the tick that ends the hold";

    tick (9);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::FadingOut);
    EXPECT_EQ (captionText(), "+3.0 dB");
    EXPECT_NEAR (knob.getCaption().getAlpha(), 0.1f, 0.01f);

    tick();
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::FadingIn);
    EXPECT_EQ (captionText(), "MID GAIN");
    EXPECT_EQ (captionColour(), Colors::textDim);
    EXPECT_FLOAT_EQ (knob.getCaption().getAlpha(), 0.0f);

    tick (9);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::FadingIn);
    EXPECT_NEAR (knob.getCaption().getAlpha(), 0.9f, 0.01f);
    tick();
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::Idle);
    EXPECT_FLOAT_EQ (knob.getCaption().getAlpha(), 1.0f);
    EXPECT_FALSE (knob.isFading());
}

TEST_F (LabeledKnobTest, AChangeAtAnyStageShowsTheValueAgainAtFullOpacity)
{
    // Ticks after the first change, for a second change at each stage of the flash.
    for (const int ticks : { 10, 54, 58, 64, 67 })
    {
        SCOPED_TRACE (ticks);
        knob.getSlider().setValue (1.0, juce::sendNotificationSync);
        tick (ticks);
        knob.getSlider().setValue (-2.5, juce::sendNotificationSync);

        EXPECT_EQ (captionText(), "-2.5 dB");
        EXPECT_EQ (captionColour(), Colors::text);
        EXPECT_FLOAT_EQ (knob.getCaption().getAlpha(), 1.0f);
        EXPECT_EQ (knob.getFadeState(), LabeledKnob::Holding);
        EXPECT_EQ (knob.getHoldTicks(), 54);
        // A flash ends 74 ticks after the change, so 80 ticks always returns to Idle before the
        // next case starts another flash.
        tick (80);
        EXPECT_EQ (knob.getFadeState(), LabeledKnob::Idle);
    }
}

TEST_F (LabeledKnobTest, RetitlingWaitsForTheFlashToEnd)
{
    knob.setLabelText ("AMOUNT - AIR");
    EXPECT_EQ (captionText(), "AMOUNT - AIR");
    EXPECT_EQ (captionColour(), Colors::textDim);

    // flashValue shows the current value without changing it, here the default 0, hence "0.0 dB"
    // below.
    knob.flashValue();
    tick (20);
    // Renaming mid-hold stores the new name but leaves the value on show. 54 - 20 + 10 more ticks
    // lands on tick 64, the first fade-in tick, when the new name takes the caption.
    knob.setLabelText ("AMOUNT - BODY");
    EXPECT_EQ (captionText(), "0.0 dB");
    tick (54 - 20 + 10);
    EXPECT_EQ (captionText(), "AMOUNT - BODY");
    EXPECT_EQ (knob.getNameText(), "AMOUNT - BODY");
}

TEST_F (LabeledKnobTest, ACaptionAtMost15HighTakesTheBottom)
{
    struct Case
    {
        int height, caption;
        float font;
        int slider;
    };

    // The caption is min(height, 15) pixels tall at the bottom and the slider gets what is left
    // above it: 101 - 15 = 86, 30 - 15 = 15, and 0 once the caption takes the whole height. The
    // font follows the caption height: 12 at 15, 11 at 14, 10 at 10.
    for (const auto& c : { Case { 101, 15, 12.0f, 86 }, Case { 30, 15, 12.0f, 15 }, Case { 14, 14, 11.0f, 0 },
                           Case { 10, 10, 10.0f, 0 } })
    {
        SCOPED_TRACE (c.height);
        knob.setSize (86, c.height);
        EXPECT_EQ (knob.getCaption().getBounds(), juce::Rectangle<int> (0, c.height - c.caption, 86, c.caption));
        EXPECT_FLOAT_EQ (knob.getCaption().getFont().getHeight(), c.font);
        EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 86, c.slider));
    }
}

TEST_F (LabeledKnobTest, ATransparentAccentLeavesTheLookAndFeelsFill)
{
    // With a transparent accent the knob sets no fill colour, so whatever the look and feel uses
    // for the rotary fill stays in effect.
    LabeledKnob plain (processor.valueTreeState, "hpfFreq", "HPF", juce::Colours::transparentBlack);
    EXPECT_FALSE (plain.getSlider().isColourSpecified (juce::Slider::rotarySliderFillColourId));
}

TEST_F (LabeledKnobTest, AChangeFromTheHostShowsWithinATimerPeriod)
{
    // From the message thread (a preset, the toolbar) the slider follows at once.
    setFromHost (6.0f);
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 6.0);
    EXPECT_EQ (captionText(), "+6.0 dB");

    // From another thread (automation) it arrives with the next poll of the
    // knob's attachment: a poll period, or a few on a machine loaded enough to
    // delay the framework's timers.
    std::thread host ([this] { setFromHost (-4.0f); });
    host.join();

    // Pumps messages one poll period at a time, up to 30 periods, and stops as soon as the slider
    // has reached -4; the -3.99 bound avoids an exact float comparison in the loop.
    for (int period = 0; period < 30 && knob.getSlider().getValue() > -3.99; ++period)
        orvane::test::pumpMessages (KnobAttachment::pollMilliseconds);

    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), -4.0);
    EXPECT_EQ (captionText(), "-4.0 dB");

    // A whole new state, as a preset or the host's session recall delivers it.
    auto state = processor.valueTreeState.copyState();
    // The new state is built by editing the mfGain child's value property in a copy, so
    // replaceState swaps the whole tree rather than setting one parameter.
    state.getChildWithProperty ("id", "mfGain").setProperty ("value", 9.0, nullptr);
    processor.valueTreeState.replaceState (state);
    // One tick period of message pumping must be enough for the knob to pick up the replaced
    // state.
    orvane::test::pumpMessages (LabeledKnob::tickMilliseconds);
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 9.0);
}

TEST_F (LabeledKnobTest, RunsOnItsOwnTimerUntilTheFlashEnds)
{
    knob.flashValue();
    // Five tick periods with no manual ticks: the hold count must have dropped below 54, proving
    // the knob's own timer runs. The lower bound of 40 leaves room for late timers.
    orvane::test::pumpMessages (LabeledKnob::tickMilliseconds * 5);
    EXPECT_EQ (knob.getFadeState(), LabeledKnob::Holding);
    EXPECT_LT (knob.getHoldTicks(), 54);
    EXPECT_GT (knob.getHoldTicks(), 40);
}

TEST_F (LabeledKnobTest, LooksLikeAConsoleKnob)
{
    // On a patch of rack panel, as the page shows it.
    struct Patch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (Colors::panel); }
    } patch;

    ConsoleLookAndFeel lookAndFeel;
    patch.setLookAndFeel (&lookAndFeel);
    patch.setSize (86, 101);
    patch.addAndMakeVisible (knob);
    knob.getSlider().getProperties().set ("filmstrip", "gain");
    const auto name = pictures::snapshot (patch, "labeled_knob_name");
    knob.getSlider().setValue (4.5, juce::sendNotificationSync);
    const auto value = pictures::snapshot (patch, "labeled_knob_value");
    patch.setLookAndFeel (nullptr);

    // The caption's brightest pixel: dim for the name, bright for the value.
    const auto brightest = [] (const juce::Image& image) {
        int best = 0;
        // Rows 86 to 100 are the 15-pixel caption strip at height 101, so only caption text can
        // lift the green level above the panel there.
        for (int y = 86; y < 101; ++y)
            for (int x = 0; x < 86; ++x)
                best = juce::jmax (best, static_cast<int> (image.getPixelAt (x, y).getGreen()));
        return best;
    };
    EXPECT_NEAR (brightest (name), Colors::textDim.getGreen(), 12);
    EXPECT_NEAR (brightest (value), Colors::text.getGreen(), 12);
}
