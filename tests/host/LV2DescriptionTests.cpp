// The LV2 bundle's description as the build leaves it, after mending what the
// framework's wrapper writes: what hosts read before they load any code.

#include <gtest/gtest.h>

#include "host/PluginLoader.h"

namespace
{
    juce::String bundleFile (const char* name)
    {
        return juce::File (ORVANE_LV2_BUNDLE).getChildFile (name).loadFileAsString();
    }

    // The objects of one property in the plug-in's description: the text from
    // the property's name to the ";" that ends its list.
    juce::String listOf (const juce::String& description, const juce::String& property)
    {
        return description.fromFirstOccurrenceOf ("\t" + property + "\n", false, false).upToFirstOccurrenceOf (";", false, false);
    }
} // namespace

TEST (LV2Description, TheMeterIsReadOnlyAndTheRestWritable)
{
    const auto dsp = bundleFile ("dsp.ttl");
    ASSERT_TRUE (dsp.isNotEmpty());

    const auto writable = listOf (dsp, "patch:writable"), readable = listOf (dsp, "patch:readable");
    EXPECT_FALSE (writable.contains ("plug:compGrMeter")) << writable;
    EXPECT_TRUE (readable.contains ("plug:compGrMeter")) << readable;

    // Every other parameter stays writable: the strip has 27 and the meter.
    for (const auto* id : { "plug:inputGain", "plug:hpfFreq", "plug:mfGain", "plug:compThresh", "plug:osRealtime", "plug:osOffline" })
        EXPECT_TRUE (writable.contains (id)) << id;

    EXPECT_EQ (juce::StringArray::fromTokens (writable, ",", "").size(), 27);
    EXPECT_EQ (juce::StringArray::fromTokens (readable, ",", "").size(), 28);
}

TEST (LV2Description, NamesItsClassesAndNoEmptyAddressOrPreset)
{
    const auto dsp = bundleFile ("dsp.ttl"), manifest = bundleFile ("manifest.ttl");
    ASSERT_TRUE (dsp.isNotEmpty() && manifest.isNotEmpty());

    EXPECT_TRUE (dsp.contains ("a lv2:Plugin , lv2:EQPlugin , lv2:DynamicsPlugin ;"));
    EXPECT_FALSE (dsp.contains ("foaf:mbox <>")) << "an empty mail address resolves to the file's own path";
    EXPECT_TRUE (dsp.contains ("foaf:name \"TIRREL Audio\"")) << "the maintainer's name stays";
    EXPECT_FALSE (manifest.contains ("rdfs:label \"\"")) << "a preset without a name";
    EXPECT_TRUE (manifest.contains ("a ui:X11UI")) << "the rest of the manifest stays";
}

TEST (LV2Description, AHostFilesThePlugInUnderItsClass)
{
    // The framework's LV2 host reads the class the way lilv-based hosts do.
    juce::LV2PluginFormat format;
    const juce::File bundle (ORVANE_LV2_BUNDLE);
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, ORVANE_LV2_URI);
    ASSERT_EQ (types.size(), 1);
    // The class's label from the LV2 core vocabulary ("Dynamics Plugin",
    // "Equaliser Plugin"); the generic class would read "Plugin".
    const auto& category = types[0]->category;
    EXPECT_TRUE (category.contains ("Dynamics") || category.contains ("Equaliser")) << category;
}
