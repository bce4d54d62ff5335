#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "processor/OrvaneChannelProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/PictureHarness.h"
#include "widgets/FreqSwitch.h"
#include "widgets/PolarityDot.h"
#include "widgets/PushSelector.h"
#include "widgets/SectionToggle.h"

#include <thread>

namespace
{
    /** A left click at (x, y) of the component, delivered to its mouseDown. */
    void clickAt (juce::Component& component, float x, float y)
    {
        component.mouseDown (orvane::test::mouseEventAt (component, { x, y }));
    }

    /** A component on a patch of rack panel, for pictures. */
    struct Patch : juce::Component
    {
        explicit Patch (juce::Component& child)
        {
            addAndMakeVisible (child);
            setSize (child.getWidth(), child.getHeight());
        }

        void paint (juce::Graphics& g) override { g.fillAll (Colors::panel); }
    };

    /** How green a region of a picture is compared to its red: a lit accent lamp
        is clearly green, an unlit cap grey. */
    int greenness (const juce::Image& image, juce::Rectangle<float> area)
    {
        const auto c = pictures::mean (image, area.reduced (area.getWidth() * 0.2f, area.getHeight() * 0.2f).toNearestInt());
        return c.getGreen() - c.getRed();
    }

    struct SwitchTest : ::testing::Test
    {
        OrvaneChannelProcessor processor;
        juce::AudioProcessorValueTreeState& state = processor.valueTreeState;

        float raw (const char* id) { return state.getRawParameterValue (id)->load(); }

        void set (const char* id, float value)
        {
            auto* parameter = state.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    };
} // namespace

TEST_F (SwitchTest, FreqSwitchClickZonesSplitAtTheMiddleWhichIsLeft)
{
    FreqSwitch freqSwitch (state, "lfFreqHi", "60", "150", "LF FREQ");
    freqSwitch.setSize (72, 40);

    struct Case
    {
        float x;
        float expected;
    };

    for (const auto& c : { Case { 50.0f, 1.0f }, Case { 36.0f, 0.0f }, Case { 36.5f, 1.0f }, Case { 0.0f, 0.0f },
                           Case { 71.0f, 1.0f }, Case { 10.0f, 0.0f } })
    {
        clickAt (freqSwitch, c.x, 10.0f);
        EXPECT_EQ (raw ("lfFreqHi"), c.expected) << "click at " << c.x;
    }
}

TEST_F (SwitchTest, FreqSwitchButtonsShareTheWidthAndLeaveRoomForTheCaption)
{
    FreqSwitch withCaption (state, "lfFreqHi", "60", "150", "LF FREQ");
    FreqSwitch without (state, "compPreEq", "PRE", "POST", {});
    withCaption.setSize (72, 40);
    without.setSize (62, 18);

    // 72 less 2 for the inset, less the 3-pixel gap, halved; 38 less the 13 of the
    // caption and the 5 above it.
    const auto [left, right] = withCaption.buttonAreas();
    EXPECT_EQ (left, juce::Rectangle<float> (1.0f, 1.0f, 33.5f, 20.0f));
    EXPECT_EQ (right, juce::Rectangle<float> (37.5f, 1.0f, 33.5f, 20.0f));
    EXPECT_EQ (without.buttonAreas().first, juce::Rectangle<float> (1.0f, 1.0f, 28.5f, 16.0f));

    set ("lfFreqHi", 1.0f);
    Patch patch (withCaption);
    const auto picture = pictures::snapshot (patch, "freq_switch_on");
    EXPECT_GT (greenness (picture, right), greenness (picture, left) + 15);

    Patch bare (without);
    const auto prePicture = pictures::snapshot (bare, "freq_switch_pre");
    const auto [pre, post] = without.buttonAreas();
    EXPECT_GT (greenness (prePicture, pre), greenness (prePicture, post) + 15);
}

TEST_F (SwitchTest, PushSelectorClickZonesAreEqualSharesOfTheWholeWidth)
{
    PushSelector selector (state, "vuSource", { "IN", "OUT", "GR" }, Colors::accent, {});
    selector.setSize (110, 18);

    struct Case
    {
        float x;
        int expected;
    };

    // Zones of 110 / 3 = 36.67 pixels; the gaps between the drawn buttons belong to
    // the zones around them, and the last pixel column to the last choice.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 36.6f, 0 }, Case { 36.7f, 1 }, Case { 73.3f, 1 }, Case { 73.4f, 2 },
                           Case { 109.0f, 2 }, Case { 109.99f, 2 }, Case { 55.0f, 1 } })
    {
        clickAt (selector, c.x, 9.0f);
        EXPECT_EQ (static_cast<int> (raw ("vuSource")), c.expected) << "click at " << c.x;
    }

    EXPECT_EQ (PushSelector::indexForClick (110.0f, 110, 3), 2);
    EXPECT_EQ (PushSelector::indexForClick (50.0f, 110, 0), 0);
}

TEST_F (SwitchTest, PushSelectorShowsTheRoundedRawValueInItsOwnColours)
{
    PushSelector selector (state, "bloomMode", { "OFF", "AIR", "BODY" }, Colors::accent,
                           { Colors::bloomOff, Colors::bloomAir, Colors::bloomBody });
    selector.setSize (110, 18);
    EXPECT_EQ (selector.selectedIndex(), 0);

    // Hosts may hand over a value between the steps; it rounds half up.
    for (const auto& [value, index] : { std::pair { 1.6f, 2 }, std::pair { 1.4f, 1 }, std::pair { 0.5f, 1 }, std::pair { 0.49f, 0 } })
    {
        state.getRawParameterValue ("bloomMode")->store (value);
        EXPECT_EQ (selector.selectedIndex(), index) << value;
    }

    set ("bloomMode", 1.0f);
    Patch patch (selector);
    const auto picture = pictures::snapshot (patch, "push_selector_air");
    const auto air = pictures::mean (picture, { 45, 6, 20, 6 });
    const auto off = pictures::mean (picture, { 8, 6, 20, 6 });
    EXPECT_GT (air.getRed(), off.getRed() + 20) << pictures::describe (air);

    // Fewer colours than choices: the rest light in the accent.
    PushSelector short_ (state, "bloomMode", { "OFF", "AIR", "BODY" }, Colors::accent, { Colors::bloomOff });
    short_.setSize (110, 18);
    set ("bloomMode", 2.0f);
    Patch shortPatch (short_);
    const auto accentPicture = pictures::snapshot (shortPatch, "push_selector_accent");
    EXPECT_GT (greenness (accentPicture, { 76.0f, 0.0f, 34.0f, 18.0f }), 15);
}

TEST_F (SwitchTest, TogglesAndThePolarityButtonFlipOnEveryClick)
{
    SectionToggle eq (state, "eqOn", Colors::accent, {}, SectionToggle::Style::Slide);
    SectionToggle link (state, "compLink", Colors::accent, "LINK", SectionToggle::Style::Led);
    PolarityDot polarity (state, "polarity");
    eq.setSize (34, 18);
    link.setSize (50, 18);
    polarity.setSize (30, 30);

    for (auto [widget, id] : { std::pair<juce::Component*, const char*> { &eq, "eqOn" }, { &link, "compLink" }, { &polarity, "polarity" } })
    {
        SCOPED_TRACE (id);
        const auto before = raw (id);
        clickAt (*widget, 5.0f, 5.0f);
        EXPECT_EQ (raw (id), before > 0.5f ? 0.0f : 1.0f);
        clickAt (*widget, 20.0f, 10.0f);
        EXPECT_EQ (raw (id), before);
    }

    set ("eqOn", 1.0f);
    set ("compLink", 1.0f);
    set ("polarity", 1.0f);

    for (auto [widget, name] : { std::pair<juce::Component*, const char*> { &eq, "slide_on" }, { &link, "led_on" }, { &polarity, "polarity_on" } })
    {
        Patch patch (*widget);
        pictures::snapshot (patch, name);
    }

    // The slide's cap sits right and its slot glows; the LED lights; the polarity lamp is amber.
    Patch eqPatch (eq);
    const auto slide = pictures::render (eqPatch);
    EXPECT_GT (greenness (slide, { 4.0f, 6.0f, 8.0f, 6.0f }), 10);

    Patch polarityPatch (polarity);
    const auto amber = pictures::mean (pictures::render (polarityPatch), { 8, 8, 14, 14 });
    EXPECT_GT (amber.getRed(), amber.getBlue() + 20) << pictures::describe (amber);

    set ("eqOn", 0.0f);
    Patch offPatch (eq);
    const auto offSlide = pictures::snapshot (offPatch, "slide_off");
    EXPECT_LT (greenness (offSlide, { 22.0f, 6.0f, 8.0f, 6.0f }), 5);
}

TEST_F (SwitchTest, UnknownParametersDrawAsOffAndIgnoreClicks)
{
    FreqSwitch freqSwitch (state, "noSuchParameter", "A", "B", {});
    PushSelector selector (state, "noSuchParameter", { "A", "B" }, Colors::accent, {});
    PushSelector notAChoice (state, "eqOn", { "A", "B" }, Colors::accent, {});
    SectionToggle toggle (state, "noSuchParameter", Colors::accent, "X", SectionToggle::Style::Led);
    PolarityDot polarity (state, "noSuchParameter");

    for (auto* widget : std::initializer_list<juce::Component*> { &freqSwitch, &selector, &notAChoice, &toggle, &polarity })
    {
        widget->setSize (60, 30);
        clickAt (*widget, 50.0f, 10.0f);
        Patch patch (*widget);
        pictures::render (patch);
    }

    EXPECT_EQ (selector.selectedIndex(), 0);
    EXPECT_FALSE (toggle.isOn());
    EXPECT_FALSE (polarity.isInverted());
    EXPECT_EQ (raw ("eqOn"), 1.0f) << "a selector on a parameter that is no choice must not write it";
}

TEST_F (SwitchTest, ChangesFromTheHostShowAtTheNextPaint)
{
    PushSelector selector (state, "vuSource", { "IN", "OUT", "GR" }, Colors::accent, {});
    selector.setSize (110, 18);
    Patch patch (selector);
    const auto before = pictures::render (patch);

    std::thread host ([this] { set ("vuSource", 2.0f); });
    host.join();

    const auto after = pictures::snapshot (patch, "push_selector_gr");
    EXPECT_EQ (selector.selectedIndex(), 2);
    EXPECT_GT (greenness (after, { 76.0f, 0.0f, 34.0f, 18.0f }), greenness (before, { 76.0f, 0.0f, 34.0f, 18.0f }) + 15);
}

namespace
{
    /** A widget that counts the ticks of its repaint poll. */
    template <typename Widget>
    struct Counted : Widget
    {
        using Widget::Widget;

        void timerCallback() override
        {
            ++ticks;
            Widget::timerCallback();
        }

        int ticks = 0;
    };
} // namespace

TEST_F (SwitchTest, RepaintPollsRunAtTheirPeriods)
{
    // The widgets read their parameters when they paint; the polls make them paint
    // after a change from elsewhere. In 400 ms a 66 ms poll ticks about six times and
    // an 83 ms one about five. A busy machine may fire a timer late, never early, but
    // the polls start when the widgets are made, a little before the pump does, and a
    // late timer catches up: one tick more than the period allows is not a fault; a
    // poll at a much shorter period would still show.
    Counted<FreqSwitch> freqSwitch (state, "lfFreqHi", "60", "150", "LF FREQ");
    Counted<PushSelector> selector (state, "vuSource", juce::StringArray { "IN", "OUT", "GR" }, Colors::accent, juce::Array<juce::Colour> {});
    Counted<SectionToggle> toggle (state, "eqOn", Colors::accent, juce::String(), SectionToggle::Style::Slide);
    Counted<PolarityDot> polarity (state, "polarity");

    orvane::test::pumpMessages (400);

    EXPECT_GE (freqSwitch.ticks, 2);
    EXPECT_LE (freqSwitch.ticks, 400 / FreqSwitch::repaintMilliseconds + 1);

    for (const auto ticks : { selector.ticks, toggle.ticks, polarity.ticks })
    {
        EXPECT_GE (ticks, 2);
        EXPECT_LE (ticks, 400 / PushSelector::repaintMilliseconds + 1);
    }
}
