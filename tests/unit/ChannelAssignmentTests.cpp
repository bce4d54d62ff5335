/*
 * Drives the toolbar's channel buttons and setter against a real processor, then checks the
 * "tmtChannel" value, the label and whether the host saw index 20. Mono instances stay within 1–72
 * and read "CH n". Stereo instances occupy a pair, so they stay within 1–71 and read "Ln Rn+1".
 * AUTO draws from one counter shared by every instance in the process. The AUTO tests therefore
 * first move that counter by calling nextAutoChannel directly, and one test runs in a fresh child
 * process.
 */
#include <gtest/gtest.h>

#include "presets/TirrelToolbar.h"
#include "processor/OrvaneChannelProcessor.h"
#include "unit/PresetTestSupport.h"

#include <cstdlib>
#include <set>
#include <thread>

using namespace presettest;

namespace
{
    // Child positions of the channel controls in the toolbar.
    constexpr int channelDownChild = 8;
    constexpr int channelUpChild = 9;
    constexpr int randomChild = 10;
    constexpr int autoChild = 11;
    constexpr int labelChild = 12;

    constexpr int tmtChannelIndex = 20; // host index of the channel parameter

    // Stereo is signalled only through meterState->numChannels = 2, which is set before the
    // toolbar is built. The toolbar sees it only when it is handed meterState.
    struct Instance
    {
        explicit Instance (bool stereo, bool withMeters = true)
        {
            if (stereo)
                processor.meterState->numChannels = 2;

            toolbar = std::make_unique<TirrelToolbar> (processor.valueTreeState, processor,
                                                       withMeters ? processor.meterState : nullptr);
            toolbar->refreshChannelDisplay();
        }

        // Calls onClick directly rather than simulating a mouse press. The index must match the
        // toolbar's child order: a child of another type makes the dynamic_cast yield null.
        void click (int index) { dynamic_cast<juce::Button*> (toolbar->getChildComponent (index))->onClick(); }
        int channel() { return static_cast<int> (value (processor, "tmtChannel")); }
        juce::String label() { return dynamic_cast<juce::Label*> (toolbar->getChildComponent (labelChild))->getText(); }

        OrvaneChannelProcessor processor;
        std::unique_ptr<TirrelToolbar> toolbar;
    };
}

TEST (ChannelAssignment, StepsAndClampsWithinTheConsole)
{
    enum Action
    {
        down,
        up,
        set
    };

    struct Case
    {
        bool stereo;
        int start;
        Action action;
        int argument;
        int channel;
        const char* label;
    };

    // Each row holds the layout, the start channel, the action, the setChannel argument (used only
    // by set), the expected channel and the expected label. In the clamping rows, mono 72 up stays
    // 72, stereo 71 up stays 71 because its pair already ends at 72, set -5 gives 1, set 100 gives
    // 72, and stereo set 72 gives 71.
    const std::vector<Case> cases {
        { false, 72, up, 0, 72, "CH 72" },
        { false, 71, up, 0, 72, "CH 72" },
        { false, 5, up, 0, 6, "CH 6" },
        { false, 5, down, 0, 4, "CH 4" },
        { false, 1, down, 0, 1, "CH 1" },
        { false, 2, down, 0, 1, "CH 1" },
        { true, 71, up, 0, 71, "L71 R72" },
        { true, 70, up, 0, 71, "L71 R72" },
        { true, 1, down, 0, 1, "L1 R2" },
        { true, 12, up, 0, 13, "L13 R14" },
        { false, 5, set, 0, 1, "CH 1" },
        { false, 5, set, -5, 1, "CH 1" },
        { false, 5, set, 100, 72, "CH 72" },
        { false, 5, set, 72, 72, "CH 72" },
        { true, 5, set, 72, 71, "L71 R72" },
        { true, 5, set, 30, 30, "L30 R31" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stereo ? "stereo " : "mono ") + juce::String (c.start) + " action "
                      + juce::String (static_cast<int> (c.action)) + " " + juce::String (c.argument));
        Instance instance (c.stereo);
        setValue (instance.processor, "tmtChannel", static_cast<float> (c.start));
        // The recorder is made after the start value is set, so it sees only the action. Rows
        // where the channel does not move, such as mono 72 up, still expect index 20 to be
        // reported.
        HostRecorder recorder (instance.processor);

        if (c.action == down)
            instance.click (channelDownChild);
        else if (c.action == up)
            instance.click (channelUpChild);
        else
            instance.toolbar->setChannel (c.argument);

        EXPECT_EQ (instance.channel(), c.channel);
        EXPECT_EQ (instance.label(), c.label);
        EXPECT_TRUE (recorder.saw (tmtChannelIndex));
    }
}

// A stereo instance found on the last channel (restored from a mono session)
// still steps down from there.
TEST (ChannelAssignment, StereoInstanceOnTheLastChannelStepsIntoRange)
{
    // Down gives 71 by an ordinary step. Up also gives 71, because a stereo pair can start no
    // higher.
    for (const auto down : { true, false })
    {
        Instance instance (true);
        setValue (instance.processor, "tmtChannel", 72.0f);
        instance.click (down ? channelDownChild : channelUpChild);
        EXPECT_EQ (instance.channel(), 71);
    }
}

TEST (ChannelAssignment, TurningStereoOnTheLastChannelMovesDownOne)
{
    Instance instance (false);
    instance.toolbar->setChannel (72);
    EXPECT_EQ (instance.label(), "CH 72");

    HostRecorder recorder (instance.processor);
    // Stereo is switched on without the toolbar knowing, and only refreshChannelDisplay picks it
    // up. At 72 it must move the channel to 71 and notify the host, since the pair 72/73 does not
    // exist.
    instance.processor.meterState->numChannels = 2;
    instance.toolbar->refreshChannelDisplay();
    EXPECT_EQ (instance.channel(), 71);
    EXPECT_EQ (instance.label(), "L71 R72");
    EXPECT_TRUE (recorder.saw (tmtChannelIndex));

    // Back to mono: the channel stays where it is, only the label changes.
    instance.processor.meterState->numChannels = 1;
    instance.toolbar->refreshChannelDisplay();
    EXPECT_EQ (instance.channel(), 71);
    EXPECT_EQ (instance.label(), "CH 71");
}

TEST (ChannelAssignment, LabelFollowsTheLayoutWithoutChangingTheChannel)
{
    Instance instance (false);
    instance.toolbar->setChannel (5);
    EXPECT_EQ (instance.label(), "CH 5");

    HostRecorder recorder (instance.processor);
    instance.processor.meterState->numChannels = 2;
    instance.toolbar->refreshChannelDisplay();
    EXPECT_EQ (instance.label(), "L5 R6");
    EXPECT_EQ (instance.channel(), 5);
    EXPECT_TRUE (recorder.changed.empty());
}

TEST (ChannelAssignment, WithoutAMeterRecordTheInstanceCountsAsMono)
{
    // The stereo flag sits in a meterState the toolbar is never given, so the toolbar treats the
    // instance as mono and keeps 72.
    Instance instance (true, false);
    instance.toolbar->setChannel (72);
    instance.toolbar->refreshChannelDisplay();
    EXPECT_EQ (instance.channel(), 72);
    EXPECT_EQ (instance.label(), "CH 72");
}

TEST (ChannelAssignment, RandomStaysWithinTheConsoleAndReachesBothEnds)
{
    // With this many draws every channel turns up with near certainty, so a
    // range that is one too short or too long shows.
    constexpr int draws = 5000;

    for (const auto stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        Instance instance (stereo);
        std::set<int> seen;

        for (int i = 0; i < draws; ++i)
        {
            instance.click (randomChild);
            seen.insert (instance.channel());
        }

        EXPECT_EQ (*seen.begin(), 1);
        EXPECT_EQ (*seen.rbegin(), stereo ? 71 : 72);
        EXPECT_EQ (seen.size(), stereo ? 71u : 72u);
    }
}

// The counter is shared by the whole process, so the sequence is checked
// relative to wherever earlier tests left it.
TEST (ChannelAssignment, AutoCountsThroughAllChannelsAcrossInstances)
{
    Instance first (false);
    Instance second (false);

    // This first click only finds where the shared counter stands. The next 72 clicks alternate
    // between the instances (odd k on second, even k on first) and must still advance by one each
    // time, wrapping 72 to 1. With start 72, k = 1 expects (71 + 1) % 72 + 1 = 1.
    first.click (autoChild);
    const auto start = first.channel();

    for (int k = 1; k <= 72; ++k)
    {
        auto& instance = (k % 2 == 0) ? first : second;
        instance.click (autoChild);
        EXPECT_EQ (instance.channel(), (start - 1 + k) % 72 + 1) << k;
    }
}

TEST (ChannelAssignment, AutoOnAStereoInstanceClampsChannel72To71)
{
    // Draws until the counter hands out 71, so the click takes 72 and the stereo instance must
    // clamp it to 71. The direct call that follows returning 1 shows the click used up 72 and the
    // counter wrapped.
    while (TirrelToolbar::nextAutoChannel() != 71)
    {
    }

    Instance instance (true);
    instance.click (autoChild);
    EXPECT_EQ (instance.channel(), 71);
    EXPECT_EQ (instance.label(), "L71 R72");
    EXPECT_EQ (TirrelToolbar::nextAutoChannel(), 1);
}

TEST (ChannelAssignment, AutoNeverHandsOutTheSameNumberTwiceAtOnce)
{
    constexpr int threads = 4;
    constexpr int rounds = 72 * 100;

    // Line the counter up at channel 1 so every channel is drawn equally often.
    while (TirrelToolbar::nextAutoChannel() != 72)
    {
    }

    // Each thread appends only to its own vector, so the vectors need no locking. Four threads of
    // 7200 draws make 28800 draws, which is 400 for each of the 72 channels. A number handed out
    // twice at once would push one count above 400 and leave another below.
    std::vector<std::vector<int>> drawn (threads);
    std::vector<std::thread> workers;

    for (auto& mine : drawn)
        workers.emplace_back ([&mine] {
            for (int i = 0; i < rounds; ++i)
                mine.push_back (TirrelToolbar::nextAutoChannel());
        });

    for (auto& worker : workers)
        worker.join();

    std::map<int, int> counts;
    for (const auto& mine : drawn)
        for (const auto channel : mine)
            ++counts[channel];

    ASSERT_EQ (counts.size(), 72u);
    for (const auto& [channel, count] : counts)
        EXPECT_EQ (count, threads * rounds / 72) << channel;
}

// Re-runs this test in a fresh process, where no one has pressed AUTO yet.
TEST (ChannelAssignmentDeathTest, FirstAutoAfterStartGivesChannel1ThenCountsOn)
{
    // The threadsafe style re-runs the test binary for the child, so the shared counter there has
    // not been touched.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child's exit code is its count of wrong channels, and the parent expects 0. std::_Exit
    // ends the child without running destructors or atexit handlers.
    EXPECT_EXIT (
        {
            int failures = 0;
            {
                Instance instance (false);

                for (int k = 1; k <= 73; ++k)
                {
                    instance.click (autoChild);
                    // Click k must give (k - 1) % 72 + 1: 1 on the first click, 72 on the 72nd and
                    // 1 again on the 73rd.
                    if (instance.channel() != (k - 1) % 72 + 1)
                        ++failures;
                }
            }

            // This child skips the test main's clean-up of its private home.
            juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).deleteRecursively();
            std::_Exit (failures);
        },
        ::testing::ExitedWithCode (0), "");
}
