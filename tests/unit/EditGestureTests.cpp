// Every write the editor makes must reach the host inside a change gesture of
// its parameter: a host recording automation in Touch or Latch mode writes only
// what falls between the begin and the end, and VST3 requires every edit to be
// bracketed so. A spy listens to the processor as a host's wrapper does.

#include <gtest/gtest.h>

#include "editor/OrvaneChannelEditor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "unit/ToolbarChildren.h"

#include <map>
#include <set>

namespace
{
    // What a host's wrapper hears from the processor, checked as it arrives.
    class GestureSpy : private juce::AudioProcessorListener
    {
    public:
        explicit GestureSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~GestureSpy() override { processor.removeListener (this); }

        /** Changes made while their parameter had no gesture open. */
        std::vector<juce::String> outside;
        /** Gestures begun on a parameter whose gesture was still open. */
        std::vector<juce::String> nested;
        /** Changes and gestures per parameter name since the last clear. */
        std::map<juce::String, int> changes, gestures;

        void clear()
        {
            outside.clear();
            nested.clear();
            changes.clear();
            gestures.clear();
        }

        /** Parameters whose gesture is open now. */
        std::vector<juce::String> stillOpen() const
        {
            std::vector<juce::String> names;
            for (const auto index : open)
                names.push_back (nameOf (index));
            return names;
        }

    private:
        juce::String nameOf (int index) const { return processor.getParameters()[index]->getName (64); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (nameOf (index) == "Comp GR")
                return;

            ++changes[nameOf (index)];
            if (open.count (index) == 0)
                outside.push_back (nameOf (index));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            if (! open.insert (index).second)
                nested.push_back (nameOf (index));
            ++gestures[nameOf (index)];
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { open.erase (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
        std::set<int> open;
    };

    class EditGestures : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            editor.reset (dynamic_cast<OrvaneChannelEditor*> (processor.createEditor()));
            ASSERT_NE (editor, nullptr);
            spy = std::make_unique<GestureSpy> (processor);
        }

        void TearDown() override
        {
            spy.reset();
            editor.reset();
        }

        void click (juce::Component& component, juce::Point<float> at)
        {
            component.mouseDown (orvane::test::mouseEventAt (component, at));
            component.mouseUp (orvane::test::mouseEventAt (component, at));
        }

        void clickButton (toolbartest::Child child)
        {
            auto* button = dynamic_cast<juce::Button*> (editor->toolbar.getChildComponent (child));
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            orvane::test::pumpMessages (50);
        }

        // Every change inside a gesture of its own parameter, none left open, none nested,
        // and the expected parameter among those changed.
        void expectBracketed (const juce::String& what, const juce::String& changedParameter)
        {
            SCOPED_TRACE (what.toStdString());
            EXPECT_TRUE (spy->outside.empty()) << "changed outside a gesture: " << juce::StringArray (spy->outside.data(), (int) spy->outside.size()).joinIntoString (", ");
            EXPECT_TRUE (spy->nested.empty()) << "gesture begun twice: " << juce::StringArray (spy->nested.data(), (int) spy->nested.size()).joinIntoString (", ");
            EXPECT_TRUE (spy->stillOpen().empty()) << "gestures left open";

            if (changedParameter.isNotEmpty())
            {
                EXPECT_GT (spy->changes[changedParameter], 0) << changedParameter << " did not change";
                EXPECT_EQ (spy->gestures[changedParameter], 1) << changedParameter;
            }

            spy->clear();
        }

        OrvaneChannelProcessor processor;
        std::unique_ptr<OrvaneChannelEditor> editor;
        std::unique_ptr<GestureSpy> spy;
    };
} // namespace

TEST_F (EditGestures, EveryClickOnAPageControlIsOneWholeGesture)
{
    auto& page = editor->page;
    const auto right = [] (juce::Component& c) { return juce::Point<float> (0.8f * (float) c.getWidth(), 0.3f * (float) c.getHeight()); };
    const auto middle = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };

    struct Case
    {
        juce::Component* control;
        juce::Point<float> at;
        const char* parameter;
    };

    // Each one changes its parameter from the default.
    const Case cases[] = {
        { page.polarityDot.get(), middle (*page.polarityDot), "Polarity" },
        { page.eqOnToggle.get(), middle (*page.eqOnToggle), "EQ On" },
        { page.lfFreqSwitch.get(), right (*page.lfFreqSwitch), "LF Freq" },
        { page.hfFreqSwitch.get(), right (*page.hfFreqSwitch), "HF Freq" },
        { page.compOnToggle.get(), middle (*page.compOnToggle), "Comp On" },
        { page.compPreEqSwitch.get(), right (*page.compPreEqSwitch), "Comp Pre-EQ" },
        { page.compLinkToggle.get(), middle (*page.compLinkToggle), "Comp Stereo Link" },
        { page.bloomSelector.get(), right (*page.bloomSelector), "Bloom" },
        { page.vuSourceSelector.get(), right (*page.vuSourceSelector), "VU Source" },
    };

    for (const auto& c : cases)
    {
        click (*c.control, c.at);
        expectBracketed (c.parameter, c.parameter);
    }
}

TEST_F (EditGestures, ANodeDragIsOneGestureFromMouseDownToMouseUpAndADoubleClickResetIsOne)
{
    auto& display = editor->page.eqDisplay;
    display.setBounds (0, 0, 400, 200);
    using D = EQCurveDisplay;

    // The mid node moves its gain and its frequency: one gesture each, open across
    // the whole drag.
    const auto mid = display.nodePosition (D::mfNode);
    display.mouseDown (orvane::test::mouseEventAt (display, mid));

    for (int step = 1; step <= 10; ++step)
        display.mouseDrag (orvane::test::mouseEventAt (display, mid + juce::Point<float> (3.0f * (float) step, -4.0f * (float) step)));

    EXPECT_EQ (spy->stillOpen().size(), 2u) << "the drag's gestures close before the mouse is up";
    display.mouseUp (orvane::test::mouseEventAt (display, mid));
    EXPECT_GE (spy->changes["MF Gain"], 5);
    expectBracketed ("mid node drag", "MF Freq");

    // The low node's gain, then a double-click on the node returns it to 0 dB:
    // the framework delivers down, up, down, double-click, up.
    const auto low = display.nodePosition (D::lfNode);
    display.mouseDown (orvane::test::mouseEventAt (display, low));
    display.mouseDrag (orvane::test::mouseEventAt (display, low.translated (0.0f, -30.0f)));
    display.mouseUp (orvane::test::mouseEventAt (display, low.translated (0.0f, -30.0f)));
    expectBracketed ("low node drag", "LF Gain");

    const auto raised = display.nodePosition (D::lfNode);
    display.mouseDown (orvane::test::mouseEventAt (display, raised));
    display.mouseUp (orvane::test::mouseEventAt (display, raised));
    display.mouseDown (orvane::test::mouseEventAt (display, raised, 2));
    display.mouseDoubleClick (orvane::test::mouseEventAt (display, raised, 2));
    display.mouseUp (orvane::test::mouseEventAt (display, raised, 2));
    EXPECT_EQ (processor.valueTreeState.getRawParameterValue (orvane::ParamIDs::lfGain)->load(), 0.0f);
    EXPECT_TRUE (spy->outside.empty());
    EXPECT_TRUE (spy->stillOpen().empty());
    spy->clear();

    // A display torn down in mid-drag still closes its gestures.
    display.mouseDown (orvane::test::mouseEventAt (display, display.nodePosition (D::hfNode)));
    EXPECT_FALSE (spy->stillOpen().empty());
    editor.reset();
    EXPECT_TRUE (spy->stillOpen().empty());
}

TEST_F (EditGestures, TheToolbarsWritesArriveInsideGestures)
{
    clickButton (toolbartest::channelUp);
    expectBracketed ("channel up", "Channel");
    clickButton (toolbartest::channelDown);
    expectBracketed ("channel down", "Channel");
    clickButton (toolbartest::autoChannel);
    expectBracketed ("auto channel", "");
    clickButton (toolbartest::randomChannel);
    expectBracketed ("random channel", "");

    auto& toolbar = editor->toolbar;
    toolbar.optionsMenuChosen (TirrelToolbar::firstVuCalibrationId + 2);
    expectBracketed ("VU calibration", "VU Calibration");
    toolbar.optionsMenuChosen (TirrelToolbar::firstOsRealtimeId + 3);
    expectBracketed ("realtime oversampling", "Oversampling");
    toolbar.optionsMenuChosen (TirrelToolbar::firstOsOfflineId + 4);
    expectBracketed ("offline oversampling", "Oversampling (Offline)");

    // A preset load: each parameter it changes once, in one gesture; then the
    // reset takes every one of them back the same way.
    const auto snapshot = [this] {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            values[parameter->getName (64)] = parameter->getValue();
        return values;
    };

    const auto before = snapshot();
    toolbar.loadEntry (FactoryPresets::indexOf ("Lead Vocal"));
    const auto after = snapshot();
    size_t changed = 0;

    for (const auto& [name, value] : after)
        changed += value != before.at (name) ? 1u : 0u;

    EXPECT_GT (changed, 10u);
    EXPECT_EQ (spy->gestures.size(), changed) << "one gesture for each parameter the preset changes";

    for (const auto& [name, count] : spy->changes)
        EXPECT_EQ (count, 1) << name << " changed more than once";

    expectBracketed ("factory preset", "MF Gain");

    clickButton (toolbartest::reset);
    expectBracketed ("reset", "HPF");
}

TEST_F (EditGestures, APresetFileIsAppliedInsideOneGesturePerChangedParameter)
{
    editor.reset();
    auto& state = processor.valueTreeState;
    const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS>"
                                    "<PARAM id=\"mfGain\" value=\"4.5\"/><PARAM id=\"hpfFreq\" value=\"120\"/>"
                                    "<PARAM id=\"eqOn\" value=\"1\"/></PARAMS>");

    ASSERT_TRUE (PresetFile::applyText (state, text));
    EXPECT_EQ (spy->gestures.size(), 2u) << "eqOn is on already and keeps its value";
    expectBracketed ("preset file", "MF Gain");
    EXPECT_FLOAT_EQ (state.getRawParameterValue (orvane::ParamIDs::mfGain)->load(), 4.5f);
}
