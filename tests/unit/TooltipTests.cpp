// The help a producer sees when the mouse rests on a control: every control has
// some, its ranges are the parameter's own, and the tip is drawn in the house look
// at every UI size.

#include <gtest/gtest.h>

#include "editor/ControlTooltips.h"
#include "editor/OrvaneChannelEditor.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/PictureHarness.h"

namespace
{
    class Tooltips : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor.reset (dynamic_cast<OrvaneChannelEditor*> (processor.createEditor()));
            ASSERT_NE (editor, nullptr);
        }

        juce::TooltipWindow& tooltipWindow()
        {
            auto* window = dynamic_cast<juce::TooltipWindow*> (editor->getChildComponent (2)->getChildComponent (0));
            EXPECT_NE (window, nullptr);
            return *window;
        }

        OrvaneChannelProcessor processor;
        std::unique_ptr<OrvaneChannelEditor> editor;
    };

    juce::String tipOf (juce::Component& component)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&component);
        return client != nullptr ? client->getTooltip() : juce::String();
    }
} // namespace

TEST_F (Tooltips, EveryControlOfThePageAndTheToolbarHasOne)
{
    // Every child the mouse can reach, down to the knobs' sliders and captions.
    std::function<void (juce::Component&, const juce::String&)> visit = [&] (juce::Component& c, const juce::String& path) {
        for (auto* child : c.getChildren())
        {
            const auto name = path + "/" + child->getName() + "#" + juce::String (c.getIndexOfChildComponent (child));
            bool self = true, children = true;
            child->getInterceptsMouseClicks (self, children);

            if (dynamic_cast<juce::TooltipClient*> (child) != nullptr && self)
            {
                EXPECT_TRUE (tipOf (*child).isNotEmpty()) << name.toStdString();
            }

            // Inside a knob, a button or a text field, the parts are the control's own.
            if (dynamic_cast<juce::Slider*> (child) == nullptr && dynamic_cast<juce::Button*> (child) == nullptr
                && dynamic_cast<juce::TextEditor*> (child) == nullptr)
                visit (*child, name);
        }
    };

    visit (editor->page, "page");
    visit (editor->toolbar, "toolbar");
}

TEST_F (Tooltips, TellWhatAControlDoesWithTheParametersOwnRangeAndChoices)
{
    auto& page = editor->page;

    // The ranges and defaults as the parameter table sets them, written out by hand.
    const std::pair<juce::Component*, const char*> cases[] = {
        { &page.inputGainKnob->getSlider(), "Input trim: the level into the strip.\n-12.0 dB to +24.0 dB; double-click for 0.0 dB." },
        { &page.hpfFreqKnob->getSlider(), "High-pass filter: removes rumble below its frequency.\nOFF to 250 Hz; double-click for OFF." },
        { &page.mfFreqKnob->getSlider(), "Mid band: the frequency it boosts or cuts.\n220 Hz to 7.00 kHz; double-click for 1.00 kHz." },
        { &page.compReleaseKnob->getCaption(), "Compressor release: how fast the gain comes back.\n50 ms to 500 ms; double-click for 200 ms." },
        { page.bloomSelector.get(), "Silk saturation character: OFF, AIR or BODY." },
        { page.vuSourceSelector.get(), "VU meter source: IN, OUT or GR." },
        { page.polarityDot.get(), "Polarity: inverts the signal." },
        { page.lfFreqSwitch.get(), "Low shelf frequency: 60 Hz (left) or 150 Hz (right)." },
    };

    for (const auto& [control, expected] : cases)
        EXPECT_EQ (tipOf (*control), juce::String (expected));

    // A parameter no control shows has no tip.
    EXPECT_TRUE (orvane::ControlTooltips::forParameter (*processor.valueTreeState.getParameter (orvane::ParamIDs::osRealtime)).isEmpty());
}

TEST_F (Tooltips, TheTipIsDrawnInTheHouseLookAndGrowsWithTheUiSize)
{
    const auto channelLabel = editor->toolbar.getChildComponent (12);
    const auto text = tipOf (*channelLabel);
    ASSERT_TRUE (text.isNotEmpty());

    juce::Rectangle<int> tipAt100;

    for (const auto percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        editor->applyUiSize (percent);
        auto& tip = tooltipWindow();

        // Where the mouse rests on the channel label.
        const auto mouse = editor->getLocalPoint (channelLabel, channelLabel->getLocalBounds().getCentre());
        tip.displayTip (mouse, text);
        ASSERT_TRUE (tip.isVisible());

        const auto shot = pictures::render (*editor);
        pictures::save (shot, "tooltip_channel_" + juce::String (percent));
        const auto bounds = editor->getLocalArea (&tip, tip.getLocalBounds());

        // Below and left of the mouse (it rests right of the middle), inside the window.
        EXPECT_TRUE (editor->getLocalBounds().contains (bounds));
        EXPECT_LT (bounds.getRight(), mouse.x);
        EXPECT_GT (bounds.getY(), mouse.y);

        if (percent == 100)
            tipAt100 = bounds;
        else
        {
            EXPECT_NEAR (bounds.getWidth(), 2 * tipAt100.getWidth(), 2);
            EXPECT_NEAR (bounds.getHeight(), 2 * tipAt100.getHeight(), 2);
        }

        // The menus' dark panel, the green accent bar at its left, and bright text.
        const auto inside = bounds.reduced (bounds.getHeight() / 4);
        EXPECT_GT (pictures::count (shot, inside, [] (juce::Colour c) { return pictures::near (c, juce::Colour (0xff1e2126), 4); }),
                   inside.getWidth() * inside.getHeight() / 2);
        EXPECT_GT (pictures::count (shot, bounds.withWidth (bounds.getHeight() / 3), [] (juce::Colour c) { return pictures::near (c, juce::Colour (0xff4fae78), 8); }),
                   bounds.getHeight() / 2);
        EXPECT_GT (pictures::count (shot, inside, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }), 20 * percent / 100);

        tip.hideTip();
    }
}
