// The standalone application as a person meets it: started on a private X server,
// looked at, a knob dragged with the mouse, and closed with the window's close
// request; what it saved on the way out shows the knob's new value.

#include <gtest/gtest.h>

#include "host/VirtualDisplay.h"

#include <cstdlib>
#include <limits>
#include <set>

namespace
{
    const juce::Colour headerPanel { 0xff181a1f };
    const juce::Colour headerHairline { 0xff2a2d34 };

    // Where the output trim knob's centre lies in the editor, in logical pixels:
    // the page starts 68 below the top, the knob is 86 wide at (1288, 375) in it.
    const juce::Point<int> outputTrimKnob { 1288 + 43, 68 + 375 + 43 };

    // The input trim knob, the same way: 86 wide at (154, 375) in the page.
    const juce::Point<int> inputTrimKnob { 154 + 43, 68 + 375 + 43 };

    juce::File appFile() { return juce::File (ORVANE_STANDALONE_APP); }

    // Where the application keeps its settings (the framework's standalone
    // shell names the file after the product, in the user's configuration folder).
    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Orvane Channel.settings");
    }

    // The window of the running application, or 0 while it has none.
    unsigned long findWindow()
    {
        const auto found = orvane::test::xdotool ({ "search", "--onlyvisible", "--name", "^Orvane Channel$" });
        return static_cast<unsigned long> (found.upToFirstOccurrenceOf ("\n", false, false).trim().getLargeIntValue());
    }

    // The window's position and size on the screen.
    juce::Rectangle<int> windowBounds (unsigned long window)
    {
        const auto shell = orvane::test::xdotool ({ "getwindowgeometry", "--shell", juce::String (static_cast<juce::int64> (window)) });
        juce::StringPairArray values;

        for (const auto& line : juce::StringArray::fromLines (shell))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
    }

    // The editor's top edge in the picture: the first row of the header band,
    // which has the band's colour at its left and the hairline 68 rows below.
    int editorTop (const juce::Image& shot)
    {
        for (int y = 0; y + 68 < shot.getHeight(); ++y)
            if (shot.getPixelAt (5, y) == headerPanel && shot.getPixelAt (5, y + 67) == headerPanel
                && shot.getPixelAt (5, y + 68) == headerHairline)
                return y;

        return -1;
    }

    // Pixels that differ by more than a rounding step: a part repainted alone
    // may come out a level or two off where the background art is resampled.
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        constexpr int roundingLevels = 4;
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > roundingLevels || std::abs (p.getGreen() - q.getGreen()) > roundingLevels
                    || std::abs (p.getBlue() - q.getBlue()) > roundingLevels)
                    ++count;
            }
        }

        return count;
    }

    template <typename Condition>
    bool waitUntil (Condition condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (condition())
                return true;

            juce::Thread::sleep (100);
        }

        return condition();
    }

    // The plug-in state the application saved in its settings file when it closed.
    juce::ValueTree savedPluginState()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*.settings"))
        {
            if (auto xml = juce::parseXML (file))
            {
                for (auto* value : xml->getChildIterator())
                {
                    if (value->getStringAttribute ("name") != "filterState")
                        continue;

                    juce::MemoryBlock block;
                    block.fromBase64Encoding (value->getStringAttribute ("val"));
                    return juce::ValueTree::readFromData (block.getData(), block.getSize());
                }
            }
        }

        return {};
    }

    float savedParameter (const juce::ValueTree& state, const juce::String& id)
    {
        for (const auto& child : state)
            if (child.hasType ("PARAM") && child["id"].toString() == id)
                return static_cast<float> (child["value"]);

        return std::numeric_limits<float>::quiet_NaN();
    }
}

TEST (Standalone, StartsShowsTheConsoleTurnsAKnobWithTheMouseAndClosesCleanly)
{
    auto& display = orvane::test::VirtualDisplay::get();
    ASSERT_TRUE (display.isRunning()) << display.getError();
    ASSERT_TRUE (appFile().existsAsFile()) << appFile().getFullPathName();

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { appFile().getFullPathName() }, 0));

    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&window] { return (window = findWindow()) != 0; }, 20000)) << "no window appeared";
    juce::Thread::sleep (1500); // the first paint

    const auto bounds = windowBounds (window);
    const auto before = orvane::test::captureScreen (bounds);
    ASSERT_TRUE (before.isValid());
    orvane::test::savePicture (before, "standalone");

    // The console is there: the header band, and below it far more than a flat fill.
    const auto top = editorTop (before);
    ASSERT_GE (top, 0) << "no header band in the window";
    EXPECT_GE (bounds.getWidth(), 1524);
    EXPECT_GE (bounds.getHeight() - top, 680);

    std::set<juce::uint32> colours;
    for (int y = top; y < before.getHeight(); y += 5)
        for (int x = 0; x < before.getWidth(); x += 5)
            colours.insert (before.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 500u);

    // Drag the output trim knob upwards, as a producer turns it up.
    const auto knob = outputTrimKnob.translated (bounds.getX(), bounds.getY() + top);
    const auto move = [] (juce::Point<int> p) {
        return orvane::test::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) }).isNotEmpty();
    };

    ASSERT_TRUE (move (knob));
    juce::Thread::sleep (200);
    ASSERT_TRUE (orvane::test::xdotool ({ "mousedown", "1" }).isNotEmpty());

    for (int step = 1; step <= 8; ++step)
    {
        juce::Thread::sleep (40);
        ASSERT_TRUE (move (knob.translated (0, -10 * step)));
    }

    ASSERT_TRUE (orvane::test::xdotool ({ "mouseup", "1" }).isNotEmpty());
    ASSERT_TRUE (move ({ 5, bounds.getBottom() + 20 })); // off the window, so no hover glow remains
    juce::Thread::sleep (600);

    const auto after = orvane::test::captureScreen (bounds);
    orvane::test::savePicture (after, "standalone_after_drag");

    // The knob turned (its pointer and its caption, which shows the new value)...
    const auto knobArea = juce::Rectangle<int> (1288, 68 + 375, 86, 120).translated (0, top);
    EXPECT_GT (differingPixels (before, after, knobArea), 200);
    // ...and nothing else on the lower rack changed.
    EXPECT_EQ (differingPixels (before, after, juce::Rectangle<int> (150, 68 + 318, 480, 250).translated (0, top)), 0);

    // Closed as a window manager's close button asks: the application quits by
    // itself, successfully, and has saved the new value.
    orvane::test::requestClose (window);
    EXPECT_TRUE (app.waitForProcessToFinish (15000)) << "the application did not quit";
    EXPECT_EQ (app.getExitCode(), 0u);

    const auto state = savedPluginState();
    ASSERT_TRUE (state.isValid()) << "no saved plug-in state";
    EXPECT_GT (savedParameter (state, "outputGain"), 1.0f);
}

TEST (Standalone, RemembersItsAudioSettingsAndTurnsAKnobWithTheMouseWheel)
{
    auto& display = orvane::test::VirtualDisplay::get();
    ASSERT_TRUE (display.isRunning()) << display.getError();

    // Audio settings a producer chose in an earlier session, for an interface
    // that is not plugged in this time (this machine has no sound card at all).
    const auto settings = settingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Studio Interface" audioInputDeviceName="Studio Interface"
                 audioDeviceRate="96000.0" audioDeviceBufferSize="128"/>
  </VALUE>
</PROPERTIES>
)"));

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { appFile().getFullPathName() }, 0));

    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&window] { return (window = findWindow()) != 0; }, 20000)) << "no window appeared";
    juce::Thread::sleep (1500);

    const auto bounds = windowBounds (window);
    const auto top = editorTop (orvane::test::captureScreen (bounds));
    ASSERT_GE (top, 0) << "no header band in the window";

    // Five notches of the wheel up over the input trim.
    const auto knob = inputTrimKnob.translated (bounds.getX(), bounds.getY() + top);
    ASSERT_TRUE (orvane::test::xdotool ({ "mousemove", juce::String (knob.x), juce::String (knob.y) }).isNotEmpty());
    juce::Thread::sleep (200);

    for (int notch = 0; notch < 5; ++notch)
    {
        ASSERT_TRUE (orvane::test::xdotool ({ "click", "4" }).isNotEmpty());
        juce::Thread::sleep (60);
    }

    juce::Thread::sleep (400);
    orvane::test::requestClose (window);
    EXPECT_TRUE (app.waitForProcessToFinish (15000)) << "the application did not quit";
    EXPECT_EQ (app.getExitCode(), 0u);

    // The knob turned up, and the audio settings are still those of the interface.
    const auto state = savedPluginState();
    ASSERT_TRUE (state.isValid()) << "no saved plug-in state";
    EXPECT_GT (savedParameter (state, "inputGain"), 0.5f);

    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    const juce::XmlElement* setup = nullptr;

    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == "audioSetup")
            setup = value->getChildByName ("DEVICESETUP");

    ASSERT_NE (setup, nullptr) << settings.loadFileAsString();
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Studio Interface");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "Studio Interface");
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceRate"), 96000);
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceBufferSize"), 128);
}
