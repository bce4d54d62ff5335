// orvane-lv2-bundle: writes the LV2 bundle's description (manifest, plug-ins and
// editor, factory presets) into the bundle folder beside the module.
//
//   orvane-lv2-bundle <bundle folder>

#include "lv2/LV2Description.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;

    if (argc != 2)
    {
        std::cerr << "usage: orvane-lv2-bundle <bundle folder>\n";
        return 2;
    }

    const juce::File bundle (juce::String::fromUTF8 (argv[1]));

    if (! orvane::lv2::LV2Description::writeInto (bundle))
    {
        std::cerr << "orvane-lv2-bundle: cannot write into " << bundle.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
