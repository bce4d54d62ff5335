#pragma once

#include <cstdint>

namespace orvane::lv2
{
    /** The stereo plug-in's URI: stored in every saved session, it never changes. */
    inline constexpr const char* stereoUri = JucePlugin_LV2URI;

    /** The mono plug-in's URI, for strict mono tracks. */
    inline constexpr const char* monoUri = JucePlugin_LV2URI "-mono";

    /** The editor's URI; the first builds named it so, and hosts remember it. */
    inline constexpr const char* uiUri = JucePlugin_LV2URI ":UI";

    /** The state property holding the processor's state block as text. Earlier
        builds (the framework's LV2 wrapper) wrote the same key in the same form,
        so sessions and presets saved with them restore unchanged. */
    inline constexpr const char* stateKeyUri = JucePlugin_LV2URI ":StateString";

    /** Present in a state this build saves while the host's control ports hold
        what the plug-in runs with (and in the factory presets): the host that
        restores such a state restores the ports with it, and the ports it then
        runs with are its word. A state without it holds settings the ports do not
        (the builds before the control ports kept their values in the state alone). */
    inline constexpr const char* controlPortsKeyUri = JucePlugin_LV2URI ":ControlPorts";

    /** A program number the earlier builds' hosts may have stored; read, never written. */
    inline constexpr const char* programKeyUri = JucePlugin_LV2URI ":Program";

    /** The shared object inside the bundle that holds the plug-ins and the editor. */
    inline constexpr const char* binaryName = "orvane_channel.so";

    /** The plug-in name hosts list for a channel count (1 or 2). */
    inline const char* pluginName (int numChannels) noexcept
    {
        return numChannels == 1 ? "Orvane Channel (Mono)" : "Orvane Channel";
    }

    /** The URI for a channel count (1 or 2). */
    inline const char* pluginUri (int numChannels) noexcept
    {
        return numChannels == 1 ? monoUri : stereoUri;
    }
} // namespace orvane::lv2
