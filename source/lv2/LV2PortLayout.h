#pragma once

#include <cstdint>

namespace orvane::lv2
{
    /**
        Where each port sits in the plug-ins' port lists.

        The controls come first and sit at the same indices in the mono and the
        stereo plug-in: one input per layout parameter in the parameters' own order
        (its symbol is the parameter ID), then the gain-reduction meter, the latency
        and the host's enable and free-wheeling switches. The audio ports follow,
        inputs before outputs. Hosts and presets address ports by symbol, so only
        symbols are stored anywhere; the indices are this build's business.
    */
    struct PortLayout
    {
        /** The number of layout parameters, each an input control port. */
        static constexpr uint32_t parameterCount = 27;

        /** The gain reduction in dB (output). */
        static constexpr uint32_t gainReduction = parameterCount;
        /** The oversampling latency in samples (output, the host's latency port). */
        static constexpr uint32_t latency = parameterCount + 1;
        /** The host's enable switch: below 0.5 the plug-in is bypassed. */
        static constexpr uint32_t enabled = parameterCount + 2;
        /** The host's free-wheeling flag: set while it renders faster than real time. */
        static constexpr uint32_t freeWheeling = parameterCount + 3;
        /** The first audio input. */
        static constexpr uint32_t firstAudio = parameterCount + 4;

        /** The layout of a plug-in with numChannels (1 or 2) inputs and outputs. */
        explicit constexpr PortLayout (int numChannelsIn) noexcept : numChannels (numChannelsIn) {}

        /** The index of audio input channel (0-based). */
        constexpr uint32_t audioInput (int channel) const noexcept { return firstAudio + static_cast<uint32_t> (channel); }

        /** The index of audio output channel (0-based). */
        constexpr uint32_t audioOutput (int channel) const noexcept
        {
            return firstAudio + static_cast<uint32_t> (numChannels + channel);
        }

        /** The audio channels in and out: 1 or 2. */
        int numChannels;
    };
} // namespace orvane::lv2
