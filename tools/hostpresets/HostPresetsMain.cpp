// orvane-host-presets: writes the factory presets for VST3 hosts' own preset menus.
// (The LV2 bundle's presets are written by orvane-lv2-bundle.)
//
//   orvane-host-presets --vst3 <folder> <component class ID>
//       writes one "<preset name>.vstpreset" file per factory preset into the folder.

#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"

#include <iostream>

namespace
{
    int writeVst3 (const juce::File& folder, const juce::String& classId)
    {
        if (! folder.createDirectory())
        {
            std::cerr << "orvane-host-presets: cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        const auto presets = FactoryPresets::getPresets();

        for (int i = 0; i < static_cast<int> (presets.size()); ++i)
        {
            const auto bytes = HostPresets::vst3PresetFile (i, classId);
            const auto file = folder.getChildFile (HostPresets::fileNameFor (presets[static_cast<size_t> (i)].name) + ".vstpreset");

            if (bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
            {
                std::cerr << "orvane-host-presets: cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
        }

        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;

    if (argc == 4 && juce::String (argv[1]) == "--vst3")
        return writeVst3 (juce::File (juce::String::fromUTF8 (argv[2])), argv[3]);

    std::cerr << "usage: orvane-host-presets --vst3 <folder> <component class ID>\n";
    return 2;
}
