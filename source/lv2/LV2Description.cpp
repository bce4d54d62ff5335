#include "lv2/LV2Description.h"

#include "lv2/LV2Identity.h"
#include "lv2/LV2PortLayout.h"
#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"
#include "processor/HostMeterUpdater.h"
#include "processor/OrvaneChannelProcessor.h"

#include <cmath>

namespace orvane::lv2
{
    namespace
    {
        constexpr const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                         "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                         "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                         "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                         "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                         "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                         "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                         "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                         "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                         "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                         "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

        // Both plug-ins belong to one project, which names the maker.
        constexpr const char* projectUri = JucePlugin_LV2URI "#project";

        // The skew below which a range is shown with logarithmic travel (the
        // frequency controls).
        constexpr float logarithmicSkewBelow = 0.5f;

        juce::String quoted (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        /** A number as a Turtle decimal: "-12.0", "0.25". */
        juce::String number (double value)
        {
            if (value == std::floor (value) && std::abs (value) < 1.0e9)
                return juce::String (static_cast<juce::int64> (value)) + ".0";

            auto text = juce::String (value, 6);

            while (text.endsWithChar ('0'))
                text = text.dropLastCharacters (1);

            // "3." would end the statement in Turtle: a decimal keeps a digit after its point.
            return text.endsWithChar ('.') ? text + "0" : text;
        }

        /** The unit of a parameter's values, read off the text it shows at its
            maximum: the value texts are the one place the units are written. */
        juce::String unitOf (const juce::RangedAudioParameter& parameter)
        {
            const auto text = parameter.getText (1.0f, 0).trim();

            if (text.endsWith (" dB"))
                return "units:db";
            if (text.endsWith (" Hz") || text.endsWith (" kHz"))
                return "units:hz";
            if (text.endsWith (" ms"))
                return "units:ms";
            if (text.endsWith (" %"))
                return "units:pc";

            return {};
        }

        void writeControlPort (juce::String& ttl, uint32_t index, const juce::RangedAudioParameter& parameter)
        {
            const auto& range = parameter.getNormalisableRange();
            const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());

            ttl << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (index) << " ;\n"
                << "\t\tlv2:symbol " << quoted (parameter.paramID) << " ;\n"
                << "\t\tlv2:name " << quoted (parameter.getName (64)) << " ;\n"
                << "\t\tlv2:default " << number (defaultValue) << " ;\n"
                << "\t\tlv2:minimum " << number (range.start) << " ;\n"
                << "\t\tlv2:maximum " << number (range.end) << " ;\n";

            juce::StringArray properties;

            if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
            {
                properties.add ("lv2:toggled");
            }
            else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
            {
                properties.addArray ({ "lv2:integer", "lv2:enumeration" });
                ttl << "\t\tlv2:scalePoint ";

                for (int i = 0; i < choice->choices.size(); ++i)
                    ttl << (i == 0 ? "" : " , ") << "[ rdfs:label " << quoted (choice->choices[i]) << " ; rdf:value "
                        << number (i) << " ]";

                ttl << " ;\n";
            }
            else
            {
                if (const auto unit = unitOf (parameter); unit.isNotEmpty())
                    ttl << "\t\tunits:unit " << unit << " ;\n";
                else if (range.interval >= 1.0f)
                    properties.add ("lv2:integer");

                if (range.skew < logarithmicSkewBelow && range.start > 0.0f)
                    properties.add ("pprop:logarithmic");
            }

            if (! parameter.isAutomatable())
                properties.add ("pprop:notAutomatic");

            if (! properties.isEmpty())
                ttl << "\t\tlv2:portProperty " << properties.joinIntoString (" , ") << " ;\n";
        }

        void writePlugin (juce::String& ttl, int numChannels, const OrvaneChannelProcessor& processor)
        {
            const PortLayout layout (numChannels);

            ttl << "\n<" << pluginUri (numChannels) << ">\n"
                << "\ta lv2:Plugin , lv2:EQPlugin , lv2:DynamicsPlugin ;\n"
                << "\tdoap:name " << quoted (pluginName (numChannels)) << " ;\n"
                << "\trdfs:comment \"Console channel strip\" ;\n"
                << "\tlv2:project <" << projectUri << "> ;\n"
                << "\tlv2:minorVersion 2 ;\n"
                << "\tlv2:microVersion 0 ;\n"
                << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
                << "\tlv2:extensionData state:interface ;\n"
                << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
                << "\tui:ui <" << uiUri << "> ;\n"
                << "\tlv2:port [\n";

            const auto& parameters = processor.getParameters();

            for (uint32_t i = 0; i < PortLayout::parameterCount; ++i)
            {
                writeControlPort (ttl, i, *dynamic_cast<const juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]));
                ttl << "\t] , [\n";
            }

            ttl << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (PortLayout::gainReduction) << " ;\n"
                << "\t\tlv2:symbol \"compGrMeter\" ;\n"
                << "\t\tlv2:name \"Gain Reduction\" ;\n"
                << "\t\tlv2:minimum " << number (HostMeterUpdater::minimumDb) << " ;\n"
                << "\t\tlv2:maximum " << number (HostMeterUpdater::maximumDb) << " ;\n"
                << "\t\tunits:unit units:db ;\n"
                << "\t] , [\n"
                << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (PortLayout::latency) << " ;\n"
                << "\t\tlv2:symbol \"latency\" ;\n"
                << "\t\tlv2:name \"Latency\" ;\n"
                << "\t\tlv2:designation lv2:latency ;\n"
                << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprop:notOnGUI ;\n"
                << "\t\tunits:unit units:frame ;\n"
                << "\t] , [\n"
                << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (PortLayout::enabled) << " ;\n"
                << "\t\tlv2:symbol \"enabled\" ;\n"
                << "\t\tlv2:name \"Enabled\" ;\n"
                << "\t\tlv2:designation lv2:enabled ;\n"
                << "\t\tlv2:default 1.0 ;\n"
                << "\t\tlv2:minimum 0.0 ;\n"
                << "\t\tlv2:maximum 1.0 ;\n"
                << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
                << "\t] , [\n"
                << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (PortLayout::freeWheeling) << " ;\n"
                << "\t\tlv2:symbol \"freeWheeling\" ;\n"
                << "\t\tlv2:name \"Free Wheeling\" ;\n"
                << "\t\tlv2:designation lv2:freeWheeling ;\n"
                << "\t\tlv2:default 0.0 ;\n"
                << "\t\tlv2:minimum 0.0 ;\n"
                << "\t\tlv2:maximum 1.0 ;\n"
                << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

            const char* const sides[] = { "pg:left", "pg:right" };

            for (const bool input : { true, false })
            {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    const auto index = input ? layout.audioInput (channel) : layout.audioOutput (channel);
                    ttl << "\t] , [\n"
                        << "\t\ta " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
                        << "\t\tlv2:index " << static_cast<int> (index) << " ;\n"
                        << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << (channel + 1) << "\" ;\n"
                        << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << (channel + 1) << "\" ;\n";

                    if (numChannels == 2)
                        ttl << "\t\tlv2:designation " << sides[channel] << " ;\n";
                }
            }

            ttl << "\t] .\n";
        }
    } // namespace

    juce::String LV2Description::manifest()
    {
        juce::String ttl (prefixes);

        for (const int channels : { 2, 1 })
            ttl << "\n<" << pluginUri (channels) << ">\n"
                << "\ta lv2:Plugin ;\n"
                << "\tlv2:binary <" << binaryName << "> ;\n"
                << "\trdfs:seeAlso <" << pluginsFile << "> .\n";

        ttl << "\n<" << uiUri << ">\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:binary <" << binaryName << "> ;\n"
            << "\trdfs:seeAlso <" << pluginsFile << "> .\n";

        for (int i = 0; i < static_cast<int> (FactoryPresets::getPresets().size()); ++i)
            ttl << "\n<" << HostPresets::lv2PresetUri (stereoUri, i) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << stereoUri << "> , <" << monoUri << "> ;\n"
                << "\trdfs:seeAlso <" << presetsFile << "> .\n";

        return ttl;
    }

    juce::String LV2Description::plugins()
    {
        const OrvaneChannelProcessor processor;
        juce::String ttl (prefixes);

        ttl << "\n<" << projectUri << ">\n"
            << "\ta doap:Project ;\n"
            << "\tdoap:name \"Orvane Channel\" ;\n"
            << "\tdoap:maintainer [ foaf:name \"TIRREL Audio\" ; foaf:homepage <https://tirrel.audio> ] .\n";

        // The properties of the plug-ins' state (and of the presets' states).
        ttl << "\n<" << stateKeyUri << ">\n"
            << "\ta rdf:Property ;\n"
            << "\trdfs:label \"Orvane Channel state\" ;\n"
            << "\trdfs:comment \"The whole plug-in state: every parameter, the analog channel and the editor's view.\" .\n"
            << "\n<" << controlPortsKeyUri << ">\n"
            << "\ta rdf:Property ;\n"
            << "\trdfs:label \"Saved with control ports\" ;\n"
            << "\trdfs:comment \"The host restores the control ports with this state.\" .\n";

        writePlugin (ttl, 2, processor);
        writePlugin (ttl, 1, processor);

        ttl << "\n<" << uiUri << ">\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
            << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";

        return ttl;
    }

    juce::String LV2Description::presets()
    {
        juce::String ttl (prefixes);
        const auto& factory = FactoryPresets::getPresets();

        for (int i = 0; i < static_cast<int> (factory.size()); ++i)
        {
            // The values the preset leaves, for hosts that apply a preset through
            // the ports; the state names the preset, for those that restore it.
            OrvaneChannelProcessor processor;
            FactoryPresets::apply (processor, processor.valueTreeState, i);

            ttl << "\n<" << HostPresets::lv2PresetUri (stereoUri, i) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << stereoUri << "> , <" << monoUri << "> ;\n"
                << "\trdfs:label " << quoted (factory[static_cast<size_t> (i)].name) << " ;\n"
                << "\tlv2:port ";

            const auto& parameters = processor.getParameters();

            for (uint32_t p = 0; p < PortLayout::parameterCount; ++p)
            {
                const auto& parameter = *dynamic_cast<const juce::RangedAudioParameter*> (parameters[static_cast<int> (p)]);
                ttl << (p == 0 ? "" : " , ") << "[\n\t\tlv2:symbol " << quoted (parameter.paramID) << " ;\n\t\tpset:value "
                    << number (parameter.convertFrom0to1 (parameter.getValue())) << "\n\t]";
            }

            ttl << " ;\n"
                << "\tstate:state [\n"
                << "\t\t<" << controlPortsKeyUri << "> 1 ;\n"
                << "\t\t<" << stateKeyUri << "> " << quoted (HostPresets::stateFor (i).toBase64Encoding()) << "\n"
                << "\t] .\n";
        }

        return ttl;
    }

    bool LV2Description::writeInto (const juce::File& bundle)
    {
        const auto write = [&] (const char* name, const juce::String& text) {
            return bundle.getChildFile (name).replaceWithText (text, false, false, "\n");
        };

        return bundle.createDirectory() && write ("manifest.ttl", manifest()) && write (pluginsFile, plugins())
               && write (presetsFile, presets());
    }
} // namespace orvane::lv2
