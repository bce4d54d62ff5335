#include <gtest/gtest.h>

#include "host/PluginLoader.h"
#include "host/VirtualDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The factory presets as a host's own preset menu offers them: the VST3 preset
// files the build writes, and the presets in the LV2 bundle, which the framework's
// LV2 host lists as programs. Each must apply what the toolbar applies: the
// preset's values, and every other parameter back to its default.
namespace
{
    using orvane::test::PluginFormat;

    // "Lead Vocal", written out by hand. Numbers in the parameter's own units;
    // switches and choices as the normalised position they land on.
    struct Expected
    {
        const char* name;
        float value;
        bool normalised;
    };

    const std::vector<Expected> leadVocal {
        { "HPF", 90.0f, false },
        { "EQ On", 1.0f, true },
        { "MF Freq", 3000.0f, false },
        { "MF Gain", 2.0f, false },
        { "HF Freq", 1.0f, true },
        { "HF Gain", 3.0f, false },
        { "Comp On", 1.0f, true },
        { "Comp Threshold", -14.0f, false },
        { "Comp Release", 180.0f, false },
        { "Comp Makeup", 3.0f, false },
        { "Bloom", 0.5f, true },
        { "Amount", 35.0f, false },
    };

    // A plain number from a host's value text: "90 Hz", "+3.0 dB", "3.00 kHz", "35 %"
    // from the VST3, bare numbers from the framework's LV2 host.
    float plainFromText (const juce::String& text)
    {
        const auto number = text.trimStart().getFloatValue();
        return text.containsIgnoreCase ("kHz") ? number * 1000.0f : number;
    }

    bool applyHostPreset (PluginFormat format, juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        if (format == PluginFormat::vst3)
        {
            // What a VST3 host does with a preset file: hands its component state over.
            struct PresetSetter : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { applied = client.setPreset (data); }
                juce::MemoryBlock data;
                bool applied = false;
            } setter;

            if (! juce::File (ORVANE_VST3_PRESETS).getChildFile (name + ".vstpreset").loadFileAsData (setter.data))
                return false;

            plugin.getExtensions (setter);
            return setter.applied;
        }

        for (int i = 0; i < plugin.getNumPrograms(); ++i)
        {
            if (plugin.getProgramName (i) == name)
            {
                plugin.setCurrentProgram (i);
                return true;
            }
        }

        return false;
    }

    class HostPresetMenu : public ::testing::TestWithParam<PluginFormat>
    {
    };
}

TEST_P (HostPresetMenu, OffersEveryFactoryPresetByName)
{
    juce::String error;
    auto plugin = orvane::test::loadPlugin (GetParam(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const juce::StringArray names { "Init", "Lead Vocal", "Vocal Sparkle", "Male Vocal Body", "Rap Vocal", "Kick", "Snare",
                                    "Overheads", "Drum Bus", "Bass DI", "Bass Amp", "Acoustic Guitar", "Electric Guitar",
                                    "Grand Piano", "Synth", "Mix Bus", "Master Sheen", "Clean Pre", "Heavy Iron",
                                    "Air Lift", "Transformer Glue" };

    juce::StringArray offered;

    if (GetParam() == PluginFormat::vst3)
    {
        for (const auto& f : juce::File (ORVANE_VST3_PRESETS).findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
            offered.add (f.getFileNameWithoutExtension());
    }
    else
    {
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            offered.add (plugin->getProgramName (i));
    }

    offered.sort (false);
    auto sortedNames = names;
    sortedNames.sort (false);
    EXPECT_EQ (offered.joinIntoString ("|"), sortedNames.joinIntoString ("|"));
}

TEST_P (HostPresetMenu, APresetSetsItsValuesAndEverythingElseToItsDefault)
{
    juce::String error;
    auto plugin = orvane::test::loadPlugin (GetParam(), 48000.0, 512, error);
    auto fresh = orvane::test::loadPlugin (GetParam(), 48000.0, 512, error);
    ASSERT_TRUE (plugin != nullptr && fresh != nullptr) << error;

    // The framework's hosts pass a changed value to the plug-in, and learn the
    // plug-in's values, with the next block.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    plugin->prepareToPlay (48000.0, 512);
    const auto runABlock = [&] {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    };

    // Away from the defaults first, so that the reset shows.
    for (const char* name : { "Output Trim", "Width", "Mono Maker", "Input Trim", "LF Gain" })
        if (auto* p = orvane::test::findParameter (*plugin, name))
            p->setValueNotifyingHost (0.9f);

    runABlock();
    ASSERT_TRUE (applyHostPreset (GetParam(), *plugin, "Lead Vocal"));

    // A VST3 plug-in tells its host of the new values after the host's state call
    // has returned, on the message thread; a host's message loop runs all the time.
    auto* trim = orvane::test::findParameter (*plugin, "Input Trim");
    auto* freshTrim = orvane::test::findParameter (*fresh, "Input Trim");
    ASSERT_TRUE (trim != nullptr && freshTrim != nullptr);

    for (int attempt = 0; attempt < 100 && std::abs (trim->getValue() - freshTrim->getValue()) > 1.0e-4f; ++attempt)
    {
        runABlock();
        orvane::test::pumpMessageLoop (20);
    }

    runABlock();

    for (auto* p : plugin->getParameters())
    {
        const auto name = p->getName (100);
        SCOPED_TRACE (name);

        if (name == "Comp GR") // the meter, an output
            continue;

        const auto expected = std::find_if (leadVocal.begin(), leadVocal.end(), [&] (const auto& e) { return name == e.name; });

        if (expected == leadVocal.end())
        {
            auto* reference = orvane::test::findParameter (*fresh, name);
            ASSERT_NE (reference, nullptr);
            EXPECT_NEAR (p->getValue(), reference->getValue(), 1.0e-4f) << "not back at its default";
        }
        else if (expected->normalised)
        {
            EXPECT_NEAR (p->getValue(), expected->value, 1.0e-4f);
        }
        else
        {
            EXPECT_NEAR (plainFromText (p->getText (p->getValue(), 100)), expected->value, 0.01f * std::abs (expected->value) + 0.01f)
                << p->getText (p->getValue(), 100);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostPresetMenu, ::testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& testInfo) { return orvane::test::formatName (testInfo.param); });
