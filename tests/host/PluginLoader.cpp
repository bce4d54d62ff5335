#include "host/PluginLoader.h"

namespace orvane::test
{
    std::string formatName (PluginFormat format)
    {
        return format == PluginFormat::vst3 ? "VST3" : "LV2";
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (PluginFormat format, double sampleRate,
                                                           int blockSize, juce::String& error)
    {
        // One format object per process: the LV2 world scans its search path once.
        static juce::AudioPluginFormatManager manager;
        static juce::VST3PluginFormat* vst3 = nullptr;
        static juce::LV2PluginFormat* lv2 = nullptr;

        if (vst3 == nullptr)
        {
            vst3 = new juce::VST3PluginFormat();
            lv2 = new juce::LV2PluginFormat();
            manager.addFormat (vst3);
            manager.addFormat (lv2);
        }

        juce::OwnedArray<juce::PluginDescription> types;

        if (format == PluginFormat::vst3)
        {
            vst3->findAllTypesForFile (types, ORVANE_VST3_BUNDLE);
        }
        else
        {
            // An LV2 host finds plug-ins by URI after scanning the folders on its search path.
            const juce::File bundle (ORVANE_LV2_BUNDLE);
            lv2->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            lv2->findAllTypesForFile (types, ORVANE_LV2_URI);
        }

        if (types.isEmpty())
        {
            error = "no plug-in found in the " + juce::String (formatName (format)) + " bundle";
            return nullptr;
        }

        return manager.createPluginInstance (*types[0], sampleRate, blockSize, error);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    int hostLatency (juce::AudioPluginInstance& plugin)
    {
        // A VST3 plug-in's announcement takes more than one trip through the loop
        // (the plug-in's own queue, then the host's), and on a loaded machine a
        // single short turn can end before it arrives: the loop runs until two
        // turns in a row leave the latency where it was.
        constexpr int messageLoopMs = 20;
        constexpr int maximumTurns = 10;
        auto latency = plugin.getLatencySamples();

        for (int turn = 0; turn < maximumTurns; ++turn)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopMs);
            const auto now = plugin.getLatencySamples();

            if (turn > 0 && now == latency)
                break;

            latency = now;
        }

        return latency;
    }

    Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin)
    {
        // The framework's typesafe way to the hosted VST3 component (what
        // getPlatformSpecificData() returned before it was deprecated).
        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* found = nullptr;
        } finder;

        plugin.getExtensions (finder);
        return finder.found;
    }
}
