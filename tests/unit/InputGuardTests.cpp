// The guard in front of the chain on its own: what it repairs, what it leaves alone,
// and that its quick check finds a bad sample wherever it sits in a block.

#include <gtest/gtest.h>

#include "dsp/InputGuard.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr float smallestNormal = std::numeric_limits<float>::min();
    constexpr float denormal = std::numeric_limits<float>::denorm_min();
    constexpr float limit = 1.0e6f; // +120 dBFS
}

TEST (InputGuard, RepairsWhatIsNotAudioAndLeavesAudioAlone)
{
    struct Case
    {
        const char* what;
        float in;
        float out;
        bool repaired;
    };
    const Case cases[] = {
        { "silence", 0.0f, 0.0f, false },
        { "negative zero", -0.0f, -0.0f, false },
        { "full scale", -1.0f, -1.0f, false },
        { "a loud but real sample", 1000.0f, 1000.0f, false },
        { "exactly +120 dBFS", limit, limit, false },
        { "the same magnitude, negative", -limit, -limit, false },
        { "the smallest normal", smallestNormal, smallestNormal, false },
        { "a denormal (flushed by the chain, not here)", denormal, denormal, false },
        { "just above +120 dBFS", std::nextafter (limit, inf), limit, true },
        { "-1e20", -1.0e20f, -limit, true },
        { "the largest float", largest, limit, true },
        { "the most negative float", -largest, -limit, true },
        { "+Inf", inf, 0.0f, true },
        { "-Inf", -inf, 0.0f, true },
        { "NaN", notANumber, 0.0f, true },
        { "negative NaN", -notANumber, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bad sample among ordinary ones, which a repair must not touch.
        std::vector<float> samples { 0.25f, c.in, -0.5f };
        EXPECT_EQ (InputGuard::sanitise (samples.data(), static_cast<int> (samples.size())), c.repaired);
        EXPECT_EQ (samples[0], 0.25f);
        EXPECT_EQ (samples[2], -0.5f);
        EXPECT_EQ (samples[1], c.out);
        EXPECT_EQ (std::signbit (samples[1]), std::signbit (c.out));
    }
}

TEST (InputGuard, FindsOneBadSampleAnywhereInBlocksOfAnyLength)
{
    // The quick check runs over whole vectors and then the remainder; a sample in
    // either part, at either end, must be found.
    for (int length = 1; length <= 70; ++length)
        for (int position = 0; position < length; ++position)
        {
            std::vector<float> samples (static_cast<size_t> (length), 0.5f);
            samples[static_cast<size_t> (position)] = notANumber;
            ASSERT_TRUE (InputGuard::sanitise (samples.data(), length)) << "length " << length << ", at " << position;

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (samples[static_cast<size_t> (i)], i == position ? 0.0f : 0.5f) << "length " << length;
        }

    // An empty block is nothing to repair.
    EXPECT_FALSE (InputGuard::sanitise (nullptr, 0));
}

TEST (InputGuard, RepairsEveryChannelOfABuffer)
{
    juce::AudioBuffer<float> buffer (2, 4);
    buffer.clear();
    buffer.setSample (0, 3, inf);
    buffer.setSample (1, 0, -1.0e30f);
    buffer.setSample (1, 1, 0.75f);

    InputGuard::sanitise (buffer);

    EXPECT_EQ (buffer.getSample (0, 3), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), -limit);
    EXPECT_EQ (buffer.getSample (1, 1), 0.75f);
}
