#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The factory presets as the hosts' own preset menus offer them: the state blocks
    behind the LV2 bundle's presets and the VST3 preset files.

    Each carries a plug-in state block that names its factory preset. Restoring such
    a block applies the preset exactly as the toolbar does (every parameter back to
    its default, then the preset's values) and leaves the editor's view alone. The
    block also lists every parameter's resulting value, so that a build that does
    not know the name still restores the same sound.
*/
class HostPresets
{
public:
    /** The root property of a state block that names the factory preset to apply. */
    static constexpr const char* factoryPresetProperty = "factoryPreset";

    /** The state block that applies factory preset number index, or an empty block
        for an index outside the table. */
    static juce::MemoryBlock stateFor (int index);

    /** The URI of factory preset number index under the plug-in's LV2 URI. */
    static juce::String lv2PresetUri (const juce::String& pluginUri, int index);

    /** A VST3 preset file (".vstpreset") holding the component state that applies
        factory preset number index; classId is the component's class ID as 32
        hexadecimal digits. Empty for an index outside the table. */
    static juce::MemoryBlock vst3PresetFile (int index, const juce::String& classId);

    /** The preset's name as a file name: characters that file systems refuse become
        spaces. */
    static juce::String fileNameFor (const juce::String& presetName);

private:
    HostPresets() = delete;
};
