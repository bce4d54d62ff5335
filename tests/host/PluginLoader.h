#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane::test
{
    /** The plug-in binaries the build produces. */
    enum class PluginFormat
    {
        vst3,
        lv2
    };

    /** "VST3" or "LV2". */
    std::string formatName (PluginFormat format);

    /** Loads the built bundle of the given format through the framework's hosting
        classes, exactly as a workstation would, and returns the instance. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (PluginFormat format, double sampleRate,
                                                           int blockSize, juce::String& error);

    /** The VST3 component behind a hosted VST3 instance (the framework's hosting
        classes hold the reference), or nullptr for any other format. */
    Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin);

    /** The hosted parameter with this name, or nullptr. */
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

    /** The latency the host has learnt from the plug-in. A VST3 plug-in announces a
        change with restartComponent, which reaches the host through the host's message
        loop; a workstation runs that loop all the time, this runs it until the
        value settles before asking. An LV2 host reads the latency port after every block. */
    int hostLatency (juce::AudioPluginInstance& plugin);
}
