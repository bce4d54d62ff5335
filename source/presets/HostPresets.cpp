#include "presets/HostPresets.h"

#include "presets/FactoryPresets.h"
#include "processor/OrvaneChannelProcessor.h"

namespace
{
    juce::String slugOf (const juce::String& name)
    {
        juce::String slug;

        for (auto c : name.toLowerCase())
            slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));

        while (slug.contains ("--"))
            slug = slug.replace ("--", "-");

        return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
    }

    void writeLittleEndian (juce::MemoryOutputStream& out, juce::int64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
    }
} // namespace

juce::MemoryBlock HostPresets::stateFor (int index)
{
    const auto presets = FactoryPresets::getPresets();

    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};

    // The values come from the toolbar's own way of applying the preset, so the
    // block's list cannot drift from what the name applies.
    OrvaneChannelProcessor processor;
    FactoryPresets::apply (processor, processor.valueTreeState, index);

    auto tree = processor.valueTreeState.copyState();
    tree.setProperty (factoryPresetProperty, presets[static_cast<size_t> (index)].name, nullptr);

    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    stream.flush();
    return block;
}

juce::String HostPresets::lv2PresetUri (const juce::String& pluginUri, int index)
{
    const auto presets = FactoryPresets::getPresets();

    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};

    return pluginUri + "/presets/" + slugOf (presets[static_cast<size_t> (index)].name);
}

juce::MemoryBlock HostPresets::vst3PresetFile (int index, const juce::String& classId)
{
    const auto state = stateFor (index);

    if (state.isEmpty() || classId.length() != 32)
        return {};

    // Steinberg's preset file: a 48-byte header ("VST3", version 1, the class ID as
    // ASCII, where the chunk list starts), the chunks, then the list naming each
    // chunk's place. One chunk: the component state ("Comp").
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto listOffset = headerSize + static_cast<juce::int64> (state.getSize());

    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write ("VST3", 4);
    writeLittleEndian (out, 1, 4);
    out.write (classId.toUpperCase().toRawUTF8(), 32);
    writeLittleEndian (out, listOffset, 8);
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    writeLittleEndian (out, 1, 4);
    out.write ("Comp", 4);
    writeLittleEndian (out, headerSize, 8);
    writeLittleEndian (out, static_cast<juce::int64> (state.getSize()), 8);
    out.flush();
    return file;
}

juce::String HostPresets::fileNameFor (const juce::String& presetName)
{
    return presetName.replaceCharacters ("/\\:*?\"<>|", "         ").trim();
}
