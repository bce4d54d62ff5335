#pragma once

#include <juce_core/juce_core.h>

namespace orvane::lv2
{
    /**
        The LV2 bundle's description, written by the build into the bundle beside
        the module: "manifest.ttl" (what the bundle holds), "orvane_channel.ttl"
        (the two plug-ins, their ports and the editor) and "presets.ttl" (the
        factory presets, with their port values and their state).

        Every port's name, range, default, unit and choices come from the
        processor's own parameters, so the description cannot drift from them.
    */
    class LV2Description
    {
    public:
        /** The name of the file describing the plug-ins and the editor. */
        static constexpr const char* pluginsFile = "orvane_channel.ttl";
        /** The name of the file holding the factory presets. */
        static constexpr const char* presetsFile = "presets.ttl";

        /** The text of "manifest.ttl". */
        static juce::String manifest();

        /** The text of "orvane_channel.ttl". */
        static juce::String plugins();

        /** The text of "presets.ttl". */
        static juce::String presets();

        /** Writes the three files into the bundle folder; false when one cannot be written. */
        static bool writeInto (const juce::File& bundle);

    private:
        LV2Description() = delete;
    };
} // namespace orvane::lv2
