#include "dsp/InputGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr std::uint32_t magnitudeMask = 0x7fffffffu;
    constexpr std::uint32_t largestInputBits = 0x49742400u; // the bits of InputGuard::largestInput

#if defined(__has_builtin)
 #if __has_builtin(__builtin_bit_cast)
    static_assert (__builtin_bit_cast(std::uint32_t, InputGuard::largestInput) == largestInputBits);
 #endif
#endif
}

void InputGuard::sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        sanitise (buffer.getWritePointer (ch), buffer.getNumSamples());
}

bool InputGuard::sanitise (float* samples, int numSamples) noexcept
{
    // Read as integers without the sign bit, floats keep their order, and NaN and
    // the infinities come after every finite value: the largest such integer of the
    // block tells whether the slow path is needed at all. Integer maxima can be taken
    // in any order, so this pass runs on whole vectors of samples.
    std::uint32_t largestBits = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        largestBits = std::max (largestBits, bits & magnitudeMask);
    }

    if (largestBits <= largestInputBits)
        return false;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -largestInput, largestInput) : 0.0f;

    return true;
}
