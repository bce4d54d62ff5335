#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Repairs what a broken host or a broken plug-in upstream may send instead of
    audio, before any filter, envelope or oversampler sees it: NaN and the
    infinities become silence, and finite samples beyond +120 dBFS are held there,
    so that no state of the chain can be poisoned or overflow.

    Ordinary blocks only pay for one vectorised pass that finds the largest
    magnitude; the repair runs only on a channel that needs it. Audio thread;
    never allocates.
*/
class InputGuard
{
public:
    /** The largest magnitude let through (+120 dBFS): far above any real signal, low
        enough that squaring it in a detector stays finite. */
    static constexpr float largestInput = 1.0e6f;

    /** Repairs every channel of the buffer in place. */
    static void sanitise (juce::AudioBuffer<float>& buffer) noexcept;

    /** Repairs one channel in place; true when it had to change anything. */
    static bool sanitise (float* samples, int numSamples) noexcept;

private:
    InputGuard() = delete;
};
