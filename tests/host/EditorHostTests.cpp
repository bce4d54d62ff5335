// The plug-in's editor as a workstation shows it: created through the framework's
// hosting classes from the built VST3 and LV2 binaries, put in a real window on a
// private X server, and driven with the mouse through xdotool.

#include <gtest/gtest.h>

#include "host/PluginLoader.h"
#include "host/VirtualDisplay.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{
    using orvane::test::PluginFormat;

    // The editor's logical size, and where its buttons sit in it.
    constexpr int logicalWidth = 1524;
    constexpr int fullHeight = 680;
    constexpr int compactHeight = 404;
    const juce::Point<int> optionsButton { 210 + 1284 + 11, 8 + 26 };
    const juce::Point<int> advancedButton { 210 + 1254 + 11, 8 + 26 };

    // The options menu opens below its button, at 100 %: its second row is "UI size",
    // whose sub-menu opens to the right with "200 %" in its fifth row.
    const juce::Point<int> uiSizeItem { 1560, 95 };
    const juce::Point<int> size200Item { 1750, 182 };

    // Points right of the editor, where the screen is black until the menu, or
    // its sub-menu, covers them.
    const juce::Point<int> menuProbe { 1600, 150 };
    const juce::Point<int> subMenuProbe { 1780, 120 };

    // How long a freshly opened editor may take to show: under AddressSanitizer,
    // beside another test, decoding the art and the first paint take seconds.
    constexpr juce::uint32 firstPaintTimeoutMs = 20000;

    // Colours the pictures are checked for: the header band and the brand text.
    const juce::Colour headerPanel { 0xff181a1f };
    const juce::Colour brandGreen { 0xff4fae78 };

    class HostedEditor : public ::testing::TestWithParam<PluginFormat>
    {
    protected:
        void SetUp() override
        {
            auto& display = orvane::test::VirtualDisplay::get();
            ASSERT_TRUE (display.isRunning()) << display.getError();

            juce::String error;
            plugin = orvane::test::loadPlugin (GetParam(), 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        void TearDown() override
        {
            closeEditor();
            plugin.reset();
        }

        juce::String name() const { return juce::String (orvane::test::formatName (GetParam())).toLowerCase(); }

        // Opens the editor in a window of its own at the screen's top-left corner,
        // as a host's plug-in window would hold it.
        juce::AudioProcessorEditor& openEditor()
        {
            // Under AddressSanitizer and beside a heavy test, the framework's LV2
            // host has left a freshly embedded editor black and at the wrong
            // height for minutes (the same editor paints at once when opened
            // again, and in every run without the load): a second opening, said
            // aloud, keeps that host's hiccup from failing a test of the plug-in.
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                editor.reset (plugin->createEditorIfNeeded());
                EXPECT_NE (editor, nullptr);
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
                settle();

                if (attempt == 1 || waitFor ([this] { return headerPainted (editor->getScreenBounds().getPosition()); }, firstPaintTimeoutMs))
                    break;

                std::cout << "note: the editor did not paint within " << firstPaintTimeoutMs / 1000 << " s; opening it again" << std::endl;
                closeEditor();
            }

            return *editor;
        }

        // True when the header band's colour shows just inside the editor's top-left corner.
        static bool headerPainted (juce::Point<int> topLeft)
        {
            const auto pixel = orvane::test::captureScreen ({ topLeft.x + 5, topLeft.y + 5, 1, 1 });
            return pixel.isValid() && pixel.getPixelAt (0, 0) == headerPanel;
        }

        void closeEditor()
        {
            if (editor != nullptr)
            {
                editor->removeFromDesktop();
                editor.reset();
                orvane::test::pumpMessageLoop (100);
            }
        }

        // Lets the plug-in's window appear, resize and paint.
        static void settle() { orvane::test::pumpMessageLoop (700); }

        // Runs the message loop until the condition holds, for at most the timeout:
        // generous, because under a sanitizer and beside other tests the plug-in
        // may take seconds for what it normally does at once.
        template <typename Condition>
        static bool waitFor (Condition condition, juce::uint32 timeoutMs = 15000)
        {
            const auto end = juce::Time::getMillisecondCounter() + timeoutMs;

            while (juce::Time::getMillisecondCounter() < end)
            {
                if (condition())
                    return true;

                orvane::test::pumpMessageLoop (50);
            }

            return condition();
        }

        // Clicks the advanced button until the host sees the editor at this height
        // (a second click only when the plug-in missed the first).
        static void toggleCompact (juce::Component& view, int expectedHeight)
        {
            for (int attempt = 0; attempt < 2 && view.getHeight() != expectedHeight; ++attempt)
            {
                click (advancedButton);
                waitFor ([&] { return view.getHeight() == expectedHeight; }, 5000);
            }

            settle();
        }

        // True when anything but the empty screen's black is drawn at this point.
        static bool isLit (juce::Point<int> where)
        {
            const auto pixel = orvane::test::captureScreen ({ where.x, where.y, 1, 1 });
            return pixel.isValid() && pixel.getPixelAt (0, 0) != juce::Colours::black;
        }

        static void hover (juce::Point<int> where)
        {
            ASSERT_TRUE (orvane::test::xdotool ({ "mousemove", juce::String (where.x), juce::String (where.y) }).isNotEmpty());
            orvane::test::pumpMessageLoop (300);
        }

        static void click (juce::Point<int> where)
        {
            hover (where);
            ASSERT_TRUE (orvane::test::xdotool ({ "click", "1" }).isNotEmpty());
            orvane::test::pumpMessageLoop (300);
        }

        // A new instance of the plug-in given the state of the current one, as a
        // host reloading its session does.
        void reloadFromState()
        {
            juce::MemoryBlock block;
            plugin->getStateInformation (block);
            closeEditor();
            plugin.reset();

            juce::String error;
            plugin = orvane::test::loadPlugin (GetParam(), 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            orvane::test::pumpMessageLoop (100);
        }

        // A screenshot of the editor's window, kept as a test artefact and checked
        // to show the console: not blank, the header band and the brand in place.
        void checkScreenshot (const juce::String& pictureName, int scalePercent)
        {
            SCOPED_TRACE (pictureName.toStdString());
            const auto bounds = editor->getScreenBounds();

            // The plug-in's own window, innermost in the host's nesting, has the
            // editor's size.
            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto chain = orvane::test::windowChain (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
            ASSERT_GE (chain.size(), 2u);
            EXPECT_EQ (chain.back().getWidth(), bounds.getWidth());
            EXPECT_EQ (chain.back().getHeight(), bounds.getHeight());

            // The whole window shows the console, down to the wooden rail in its
            // bottom-right corner; a window that has just grown may take a moment.
            // The framework's LV2 host (our test host, not the plug-in) sometimes
            // leaves the window it embeds the plug-in in at its old size when the
            // plug-in grows; the plug-in's window is checked above, and the picture
            // then shows only what that host lets through.
            const auto& embedding = chain[chain.size() - 2];
            const auto hostClips = embedding.getWidth() < bounds.getWidth() || embedding.getHeight() < bounds.getHeight();

            if (hostClips)
            {
                std::cout << "note: the host embeds the plug-in in a window of " << embedding.getWidth() << " x "
                          << embedding.getHeight() << ", smaller than its " << bounds.getWidth() << " x " << bounds.getHeight() << std::endl;
            }
            else
            {
                const juce::Point<int> lastCorner { bounds.getRight() - 4, bounds.getBottom() - 4 };
                EXPECT_TRUE (waitFor ([lastCorner] { return isLit (lastCorner); }, firstPaintTimeoutMs)) << "the bottom-right corner stays empty";
            }

            // The header band shows once the plug-in has painted.
            const juce::Point<int> headerPoint { bounds.getX() + 5 * scalePercent / 100, bounds.getY() + 5 * scalePercent / 100 };
            EXPECT_TRUE (waitFor ([headerPoint] {
                const auto pixel = orvane::test::captureScreen ({ headerPoint.x, headerPoint.y, 1, 1 });
                return pixel.isValid() && pixel.getPixelAt (0, 0) == headerPanel;
            },
                                  firstPaintTimeoutMs))
                << "the plug-in did not paint";

            const auto shot = orvane::test::captureScreen (bounds);
            ASSERT_TRUE (shot.isValid());
            orvane::test::savePicture (shot, name() + "_" + pictureName);

            const auto at = [scalePercent] (int logical) { return logical * scalePercent / 100; };
            EXPECT_TRUE (shot.getPixelAt (at (5), at (5)) == headerPanel) << shot.getPixelAt (at (5), at (5)).toDisplayString (false);

            int brandPixels = 0;
            for (int y = 0; y < at (68); ++y)
                for (int x = at (16); x < at (206); ++x)
                    if (shot.getPixelAt (x, y) == brandGreen)
                        ++brandPixels;

            EXPECT_GT (brandPixels, 50 * scalePercent / 100 * scalePercent / 100);

            // Many colours, not a flat or empty window.
            std::set<juce::uint32> colours;
            for (int y = 0; y < shot.getHeight(); y += 7)
                for (int x = 0; x < shot.getWidth(); x += 7)
                    colours.insert (shot.getPixelAt (x, y).getARGB());

            EXPECT_GT (colours.size(), 500u);
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}

TEST_P (HostedEditor, OpensInBothViewsAtTheirSizesAndAsksForThemWhenToggled)
{
    auto& view = openEditor();
    EXPECT_EQ (view.getWidth(), logicalWidth);
    EXPECT_EQ (view.getHeight(), fullHeight);
    checkScreenshot ("full_100", 100);

    // The advanced button in the plug-in's own toolbar: the plug-in asks the host
    // for the compact size, and for the full size again.
    toggleCompact (view, compactHeight);
    EXPECT_EQ (view.getHeight(), compactHeight);
    checkScreenshot ("compact_100", 100);

    toggleCompact (view, fullHeight);
    EXPECT_EQ (view.getHeight(), fullHeight);

    // Compact again: a reopened editor and a session reloaded from the host's
    // copy of the state both open compact.
    toggleCompact (view, compactHeight);
    closeEditor();
    EXPECT_EQ (openEditor().getHeight(), compactHeight);

    reloadFromState();
    auto& reloaded = openEditor();
    EXPECT_EQ (reloaded.getWidth(), logicalWidth);
    EXPECT_EQ (reloaded.getHeight(), compactHeight);
}

TEST_P (HostedEditor, TheOptionsMenuSetsTheUiSizeTo200Percent)
{
    for (const auto compact : { false, true })
    {
        SCOPED_TRACE (compact ? "compact" : "full");

        // The compact view is chosen in one editor and then opened in the next: the
        // framework's LV2 host (our test host, not the plug-in) does not grow its
        // embedding window again once a plug-in window has shrunk inside it.
        if (compact)
        {
            toggleCompact (openEditor(), compactHeight);
            closeEditor();
        }

        auto& view = openEditor();

        const auto height = compact ? compactHeight : fullHeight;
        ASSERT_EQ (view.getHeight(), height);

        // Options, then "UI size" (the second row), then "200 %" (the fifth row of
        // its sub-menu), with the mouse. The plug-in's windows answer in their own
        // time, so each step waits until its result is on the screen; a click the
        // plug-in missed is made once more.
        const auto openOptionsMenu = [this] {
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                click (optionsButton);

                if (waitFor ([] { return isLit (menuProbe); }, 5000))
                    return true;
            }
            return false;
        };

        ASSERT_TRUE (openOptionsMenu()) << "the options menu did not open";
        hover (uiSizeItem);
        ASSERT_TRUE (waitFor ([] { return isLit (subMenuProbe); })) << "the UI size sub-menu did not open";
        orvane::test::savePicture (orvane::test::captureScreen ({ 1300, 0, 600, 260 }), name() + "_options_menu" + (compact ? "_compact" : ""));
        click (size200Item);

        EXPECT_TRUE (waitFor ([&view, height] { return view.getWidth() == logicalWidth * 2 && view.getHeight() == height * 2; }));
        settle();
        EXPECT_EQ (view.getWidth(), logicalWidth * 2);
        EXPECT_EQ (view.getHeight(), height * 2);
        checkScreenshot (juce::String (compact ? "compact" : "full") + "_200", 200);

        // Every editor opens at 100 % again.
        closeEditor();
        auto& reopened = openEditor();
        EXPECT_EQ (reopened.getWidth(), logicalWidth);
        EXPECT_EQ (reopened.getHeight(), height);
        closeEditor();
    }
}

TEST_P (HostedEditor, SurvivesItsWindowBeingHiddenAndShownAgain)
{
    auto& view = openEditor();
    checkScreenshot ("before_hiding", 100);

    // As a host does when its plug-in window is minimised or its track is hidden.
    // (Whether the hidden window leaves the screen is the host's business: with the
    // framework's VST3 host its pixels stayed on the screen, with its LV2 host not.)
    for (int round = 0; round < 3; ++round)
    {
        view.setVisible (false);
        orvane::test::pumpMessageLoop (300);
        view.setVisible (true);
        orvane::test::pumpMessageLoop (300);
    }

    EXPECT_EQ (view.getWidth(), logicalWidth);
    EXPECT_EQ (view.getHeight(), fullHeight);
    checkScreenshot ("after_showing", 100);

    // And it still answers the mouse.
    toggleCompact (view, compactHeight);
    EXPECT_EQ (view.getHeight(), compactHeight);
}

namespace
{
    // Plays a tone through the hosted plug-in on a thread of its own at about
    // real-time pace; with automate, every parameter but the read-only meter
    // takes a new value before every block, as a host's automation lanes do.
    class HostAudio
    {
    public:
        HostAudio (juce::AudioPluginInstance& p, int channels, int samplesPerBlock, double sampleRate, bool automate = false, float toneLevel = 0.5f)
            : plugin (p), numChannels (channels), numSamples (samplesPerBlock), rate (sampleRate), automateEveryParameter (automate), level (toneLevel)
        {
            thread = std::thread ([this] { run(); });
        }

        ~HostAudio()
        {
            running = false;
            thread.join();
        }

        long blocks() const { return blockCount.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (numChannels, numSamples);
            juce::MidiBuffer midi;
            juce::Random random (11);
            long position = 0;
            const auto blockMicroseconds = static_cast<long> (1.0e6 * numSamples / rate);

            while (running.load())
            {
                for (int i = 0; i < numSamples; ++i, ++position)
                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.setSample (ch, i, level * std::sin (0.05f * static_cast<float> (position)));

                if (automateEveryParameter)
                    for (auto* parameter : plugin.getParameters())
                        if (parameter->isAutomatable())
                            parameter->setValue (random.nextFloat());

                plugin.processBlock (buffer, midi);
                ++blockCount;
                std::this_thread::sleep_for (std::chrono::microseconds (juce::jlimit (1000L, 20000L, blockMicroseconds)));
            }
        }

        juce::AudioPluginInstance& plugin;
        const int numChannels, numSamples;
        const double rate;
        const bool automateEveryParameter;
        const float level;
        std::atomic<bool> running { true };
        std::atomic<long> blockCount { 0 };
        std::thread thread;
    };
} // namespace

TEST_P (HostedEditor, KeepsUpWithEverythingTheHostChangesWhileItIsOpen)
{
    auto& view = openEditor();

    // A host stops, changes the rate, the block size and (where the format lets
    // it) the channel layout, prepares and plays again, with the editor open.
    struct Setting
    {
        double rate;
        int block, channels;
    };

    for (const auto& setting : { Setting { 44100.0, 64, 2 }, Setting { 96000.0, 1024, 1 }, Setting { 192000.0, 17, 2 }, Setting { 48000.0, 512, 2 } })
    {
        plugin->releaseResources();
        auto channels = setting.channels;

        if (channels != plugin->getMainBusNumInputChannels())
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);

            // An LV2 plug-in's ports are fixed in its description: the host keeps them.
            if (! plugin->setBusesLayout (layout))
                channels = plugin->getMainBusNumInputChannels();
        }

        plugin->prepareToPlay (setting.rate, setting.block);
        HostAudio audio (*plugin, channels, setting.block, setting.rate);
        orvane::test::pumpMessageLoop (400);
        EXPECT_GT (audio.blocks(), 0) << setting.rate;
    }

    // A state saved in the compact view, restored while audio plays: the editor
    // follows it and the host sees the compact size; then the full view again.
    toggleCompact (view, compactHeight);
    juce::MemoryBlock compactState;
    plugin->getStateInformation (compactState);
    toggleCompact (view, fullHeight);
    ASSERT_EQ (view.getHeight(), fullHeight);
    juce::MemoryBlock fullState;
    plugin->getStateInformation (fullState);

    {
        HostAudio audio (*plugin, plugin->getMainBusNumInputChannels(), 512, 48000.0);
        plugin->setStateInformation (compactState.getData(), static_cast<int> (compactState.getSize()));
        EXPECT_TRUE (waitFor ([&view] { return view.getHeight() == compactHeight; })) << "the editor kept the full view";
        plugin->setStateInformation (fullState.getData(), static_cast<int> (fullState.getSize()));
        EXPECT_TRUE (waitFor ([&view] { return view.getHeight() == fullHeight; })) << "the editor kept the compact view";

        // Every program, as a host applies them from its own menu.
        for (int program = 0; program < plugin->getNumPrograms(); ++program)
        {
            plugin->setCurrentProgram (program);
            orvane::test::pumpMessageLoop (30);
        }
    }

    // Every parameter automated at every block for a second.
    {
        HostAudio audio (*plugin, plugin->getMainBusNumInputChannels(), 256, 48000.0, true);
        orvane::test::pumpMessageLoop (1000);
        EXPECT_GT (audio.blocks(), 20);
    }

    // Still the console, painted, at its size.
    settle();
    EXPECT_EQ (view.getWidth(), logicalWidth);
    EXPECT_EQ (view.getHeight(), fullHeight);
    checkScreenshot ("after_host_changes", 100);
}

TEST_P (HostedEditor, TheMouseWheelTurnsAKnob)
{
    openEditor();

    // Audio plays: an LV2 host hands what the plug-in's interface writes to the
    // plug-in's ports only as it runs the next block.
    HostAudio audio (*plugin, plugin->getMainBusNumInputChannels(), 512, 48000.0);
    auto* trim = orvane::test::findParameter (*plugin, "Output Trim");
    ASSERT_NE (trim, nullptr);
    const auto before = trim->getValue();

    // Over the output trim (86 wide at (1288, 375) in the page, 68 below the top):
    // five notches up, then two down.
    hover ({ 1288 + 43, 68 + 375 + 43 });

    const auto notches = [] (const char* button, int count) {
        for (int notch = 0; notch < count; ++notch)
        {
            ASSERT_TRUE (orvane::test::xdotool ({ "click", button }).isNotEmpty());
            orvane::test::pumpMessageLoop (60);
        }
    };

    notches ("4", 5);
    EXPECT_TRUE (waitFor ([&] { return trim->getValue() > before + 0.01f; }, 5000)) << "the wheel did not turn the knob up";
    const auto up = trim->getValue();

    notches ("5", 2);
    EXPECT_TRUE (waitFor ([&] { return trim->getValue() < up - 0.005f; }, 5000)) << "the wheel did not turn the knob down";
    EXPECT_GT (trim->getValue(), before);
}

TEST_P (HostedEditor, WhatPlayingLeavesOnTheScreenIsWhatAWholePaintShows)
{
    // The meters, the needles and the readouts repaint only the pixels a tick
    // changes. A pixel a tick changed but did not repaint stays stale on the
    // screen until something covers the window. After a tone and the silence
    // after it (bars and needles rise, hold and fall back to rest, readouts
    // change), the screen must show what a paint of the whole editor shows.
    // Prepared afresh before the editor opens: the framework's LV2 host (our test
    // host, not the plug-in) destroys the plug-in instance and its view on every
    // prepareToPlay and builds new ones, and a view it rebuilt under an open window
    // now and then never ticked again while the tone played.
    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 512);
    auto& view = openEditor();
    const auto bounds = view.getScreenBounds();
    const auto atRest = orvane::test::captureScreen (bounds);

    {
        // The needle must move (the VU sits at (886, 396) in the page, 68 below
        // the editor's top), or the rest proves nothing. Beside other tests the
        // host may take a while to deliver the first blocks and paints.
        HostAudio tone (*plugin, plugin->getMainBusNumInputChannels(), 512, 48000.0);
        const auto needleMoved = [&bounds, &atRest] {
            const auto playing = orvane::test::captureScreen (bounds);
            int moved = 0;

            for (int y = 68 + 396; y < 68 + 396 + 120; ++y)
                for (int x = 886; x < 886 + 187; ++x)
                    moved += playing.getPixelAt (x, y) != atRest.getPixelAt (x, y) ? 1 : 0;

            return moved > 100;
        };

        orvane::test::pumpMessageLoop (1500);
        EXPECT_TRUE (waitFor (needleMoved, 8000)) << "the tone did not move the needle (" << tone.blocks() << " blocks played)";
    }
    {
        HostAudio silence (*plugin, plugin->getMainBusNumInputChannels(), 512, 48000.0, false, 0.0f);
        orvane::test::pumpMessageLoop (5000);
    }

    settle();
    const auto ticked = orvane::test::captureScreen (bounds);

    // The compact view and back: the editor lays itself out and paints whole.
    toggleCompact (view, compactHeight);
    toggleCompact (view, fullHeight);
    hover (menuProbe); // off the button, which lights up under the mouse
    const auto whole = orvane::test::captureScreen (bounds);
    ASSERT_TRUE (ticked.isValid() && whole.isValid());

    // Antialiased edges composited under other clips land a few levels apart
    // (up to 6 seen, at two pixels of a switch's edge in the LV2 host); a stale
    // needle or text differs by tens or hundreds.
    constexpr int roundingLevels = 8;
    const auto distance = [] (juce::Colour a, juce::Colour b) {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
    };

    juce::Rectangle<int> stale;
    int stalePixels = 0, worst = 0;

    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            if (const auto d = distance (ticked.getPixelAt (x, y), whole.getPixelAt (x, y)); d > roundingLevels)
            {
                ++stalePixels;
                worst = juce::jmax (worst, d);
                stale = stale.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : stale.getUnion ({ x, y, 1, 1 });
            }

    if (stalePixels > 0)
    {
        orvane::test::savePicture (ticked, name() + "_stale_ticked");
        orvane::test::savePicture (whole, name() + "_stale_whole");
    }

    EXPECT_EQ (stalePixels, 0) << "stale pixels within " << stale.toString() << ", up to " << worst << " levels apart";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& testInfo) { return orvane::test::formatName (testInfo.param); });

namespace
{
    // The host's side of every parameter: what a workstation's automation sees.
    // Fails any change that arrives while its parameter has no gesture open. The
    // plug-in may call from its own message thread, so everything is under a lock.
    class HostGestureSpy : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit HostGestureSpy (juce::AudioPluginInstance& p) : plugin (p)
        {
            for (auto* parameter : plugin.getParameters())
                parameter->addListener (this);
        }

        ~HostGestureSpy() override
        {
            for (auto* parameter : plugin.getParameters())
                parameter->removeListener (this);
        }

        struct Report
        {
            std::map<juce::String, int> changes, gestures;
            juce::StringArray outside, stillOpen;
        };

        Report take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto result = report;
            for (const auto index : open)
                result.stillOpen.add (nameOf (index));
            report = {};
            return result;
        }

    private:
        juce::String nameOf (int index) const { return plugin.getParameters()[index]->getName (64); }

        void parameterValueChanged (int index, float) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto name = nameOf (index);

            if (name == "Comp GR")
                return;

            ++report.changes[name];
            if (open.count (index) == 0)
                report.outside.add (name);
        }

        void parameterGestureChanged (int index, bool starting) override
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (starting)
            {
                open.insert (index);
                ++report.gestures[nameOf (index)];
            }
            else
            {
                open.erase (index);
            }
        }

        juce::AudioPluginInstance& plugin;
        std::mutex mutex;
        Report report;
        std::set<int> open;
    };
} // namespace

TEST_P (HostedEditor, EveryEditTheMouseMakesArrivesInsideAChangeGesture)
{
    openEditor();
    HostAudio audio (*plugin, plugin->getMainBusNumInputChannels(), 512, 48000.0);
    HostGestureSpy spy (*plugin);

    // First, with the EQ on: the low node of the curve display dragged up in ten steps: one gesture from
    // the button going down to it coming up, with every change inside.
    const juce::Point<int> lowNode { 263, 228 };
    hover (lowNode);
    ASSERT_TRUE (orvane::test::xdotool ({ "mousedown", "1" }).isNotEmpty());
    for (int step = 1; step <= 10; ++step)
    {
        ASSERT_TRUE (orvane::test::xdotool ({ "mousemove", juce::String (lowNode.x), juce::String (lowNode.y - 3 * step) }).isNotEmpty());
        orvane::test::pumpMessageLoop (40);
    }
    ASSERT_TRUE (orvane::test::xdotool ({ "mouseup", "1" }).isNotEmpty());

    HostGestureSpy::Report drag;
    waitFor ([&spy, &drag] {
        auto report = spy.take();
        for (const auto& [name, count] : report.changes)
            drag.changes[name] += count;
        for (const auto& [name, count] : report.gestures)
            drag.gestures[name] += count;
        drag.outside.addArray (report.outside);
        drag.stillOpen = report.stillOpen;
        return drag.changes["LF Gain"] >= 5 && report.stillOpen.isEmpty();
    },
             5000);

    EXPECT_GE (drag.changes["LF Gain"], 5) << "the drag did not move the low node";
    EXPECT_EQ (drag.gestures["LF Gain"], 1);
    EXPECT_TRUE (drag.outside.isEmpty()) << "changed outside a gesture: " << drag.outside.joinIntoString (", ");
    EXPECT_TRUE (drag.stillOpen.isEmpty()) << "left open: " << drag.stillOpen.joinIntoString (", ");

    struct Click
    {
        const char* parameter;
        juce::Point<int> at; // in the editor, at 100 %
    };

    // Each click moves its parameter away from its default. A stereo strip's
    // compressor title also holds the link switch, so its other switches sit
    // further left.
    const auto compTitleLeft = plugin->getMainBusNumInputChannels() == 2 ? 735 : 763;
    const Click clicks[] = {
        { "Polarity", { 184 + 15, 549 + 15 } },
        { "EQ On", { 479 + 17, 400 + 9 } },
        { "LF Freq", { 353 + 54, 545 + 15 } },
        { "Comp Pre-EQ", { compTitleLeft + 46, 400 + 9 } },
        { "Bloom", { 1144 + 92, 400 + 9 } },
        { "VU Source", { 934 + 92, 400 + 9 } },
        { "Channel", { 1267 + 10, 15 + 19 } }, // the toolbar's channel-up button
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.parameter);
        click (c.at);
        ASSERT_TRUE (waitFor ([&spy, &c] {
            auto report = spy.take();
            const auto changed = report.changes[c.parameter] > 0;
            EXPECT_TRUE (report.outside.isEmpty()) << "changed outside a gesture: " << report.outside.joinIntoString (", ");
            EXPECT_TRUE (report.stillOpen.isEmpty()) << "left open: " << report.stillOpen.joinIntoString (", ");
            if (changed)
            {
                EXPECT_EQ (report.gestures[c.parameter], 1);
            }
            return changed;
        },
                              5000))
            << "the click did not change " << c.parameter;
        orvane::test::pumpMessageLoop (200);
    }
}

TEST_P (HostedEditor, RestingTheMouseOnAControlShowsItsTooltip)
{
    openEditor();

    // The channel label in the toolbar, and the input trim knob.
    struct Hover
    {
        const char* name;
        juce::Point<int> at;
    };

    for (const auto& h : { Hover { "channel", { 1213 + 26, 8 + 26 } }, Hover { "trim", { 156 + 43, 443 + 43 } } })
    {
        SCOPED_TRACE (h.name);
        // Away from every control first, so that the tip's delay starts at the control.
        hover ({ 760, 640 });
        orvane::test::pumpMessageLoop (800);
        const juce::Rectangle<int> around { h.at.x - 420, h.at.y - 120, 840, 240 };
        const auto area = around.constrainedWithin ({ 0, 0, logicalWidth, fullHeight });
        const auto before = orvane::test::captureScreen (area);

        hover (h.at);
        const auto shown = waitFor ([&] {
            const auto now = orvane::test::captureScreen (area);
            int changed = 0;
            for (int y = 0; y < now.getHeight(); ++y)
                for (int x = 0; x < now.getWidth(); ++x)
                    changed += now.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
            return changed > 2000;
        },
                                    2500);

        const auto after = orvane::test::captureScreen (area);
        orvane::test::savePicture (after, name() + "_tooltip_" + h.name);
        EXPECT_TRUE (shown) << "no tooltip within 2.5 s";

        // The tip's panel is the menus' dark fill with the green accent bar.
        int panelPixels = 0, accentPixels = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                const auto c = after.getPixelAt (x, y);
                panelPixels += std::abs (c.getRed() - 0x1e) <= 3 && std::abs (c.getGreen() - 0x21) <= 3 && std::abs (c.getBlue() - 0x26) <= 3 ? 1 : 0;
                accentPixels += c == brandGreen ? 1 : 0;
            }

        EXPECT_GT (panelPixels, 1500);
        EXPECT_GT (accentPixels, 20);
    }
}
