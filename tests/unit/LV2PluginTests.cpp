// The LV2 plug-ins as an LV2 host drives them, in-process: the module's
// descriptors, a host's URID map, options and state callbacks, and port buffers.
// What comes out is checked against the processor driven directly with the same
// settings.

#include <gtest/gtest.h>

#include "lv2/LV2Descriptors.h"
#include "lv2/LV2Identity.h"
#include "lv2/LV2Plugin.h"
#include "lv2/LV2PortLayout.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"
#include "unit/AllocationCounter.h"
#include "unit/DspTestUtils.h"
#include "unit/LockCounter.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    using orvane::lv2::PortLayout;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** The URID map of a host: one number per URI, from 1. */
    struct UridMap
    {
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) {
                                  auto& known = static_cast<UridMap*> (handle)->uris;
                                  const auto found = known.find (uri);

                                  if (found != known.end())
                                      return found->second;

                                  const auto id = static_cast<LV2_URID> (known.size() + 1);
                                  known.emplace (uri, id);
                                  return id;
                              } };
        std::map<std::string, LV2_URID> uris;

        LV2_URID operator() (const char* uri) { return feature.map (feature.handle, uri); }
    };

    /** A host's state: the properties a plug-in stores, by key. */
    struct HostState
    {
        struct Property
        {
            std::vector<char> bytes;
            uint32_t type = 0;
        };

        std::map<uint32_t, Property> properties;

        static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                       uint32_t type, uint32_t)
        {
            auto& property = static_cast<HostState*> (handle)->properties[key];
            property.bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
            property.type = type;
            return LV2_STATE_SUCCESS;
        }

        static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
        {
            auto& properties = static_cast<HostState*> (handle)->properties;
            const auto found = properties.find (key);

            if (found == properties.end())
                return nullptr;

            *size = found->second.bytes.size();
            *type = found->second.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found->second.bytes.data();
        }
    };

    /** How the host passes the block size, if at all. */
    enum class BlockOption
    {
        none,
        int32,
        int64AsInt,
        int64AsLong,
        asFloat
    };

    /**
        One plug-in instance with every port connected to the host's own buffers,
        the controls at the defaults the description gives them.
    */
    struct HostedInstance
    {
        explicit HostedInstance (int channelsIn, BlockOption option = BlockOption::int32, int announcedBlock = blockSize)
            : channels (channelsIn), layout (channelsIn)
        {
            const auto intType = map (LV2_ATOM__Int), longType = map (LV2_ATOM__Long), floatType = map (LV2_ATOM__Float);
            const auto key = map (LV2_BUF_SIZE__maxBlockLength);
            int32 = announcedBlock;
            int64 = announcedBlock;
            asFloat = static_cast<float> (announcedBlock);

            switch (option)
            {
                case BlockOption::none: break;
                case BlockOption::int32: options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, sizeof (int32), intType, &int32 }); break;
                case BlockOption::int64AsInt: options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64), intType, &int64 }); break;
                case BlockOption::int64AsLong: options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64), longType, &int64 }); break;
                case BlockOption::asFloat: options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, sizeof (asFloat), floatType, &asFloat }); break;
            }

            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
            mapFeature = { LV2_URID__map, &map.feature };
            optionsFeature = { LV2_OPTIONS__options, options.data() };
            features = { &mapFeature, &optionsFeature, nullptr };

            descriptor = orvane::lv2::pluginDescriptor (channels == 2 ? 0 : 1);
            handle = descriptor->instantiate (descriptor, sampleRate, "/nowhere/", features.data());

            if (handle == nullptr)
                return;

            const OrvaneChannelProcessor defaults;

            for (uint32_t i = 0; i < PortLayout::parameterCount; ++i)
            {
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (defaults.getParameters()[static_cast<int> (i)]);
                controls[i] = parameter->convertFrom0to1 (parameter->getDefaultValue());
            }

            controls[PortLayout::enabled] = 1.0f;

            for (uint32_t i = 0; i < PortLayout::firstAudio; ++i)
                descriptor->connect_port (handle, i, &controls[i]);

            for (int c = 0; c < channels; ++c)
            {
                inputs[static_cast<size_t> (c)].resize (blockSize * 8);
                outputs[static_cast<size_t> (c)].resize (blockSize * 8);
                descriptor->connect_port (handle, layout.audioInput (c), inputs[static_cast<size_t> (c)].data());
                descriptor->connect_port (handle, layout.audioOutput (c), outputs[static_cast<size_t> (c)].data());
            }

            state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        }

        ~HostedInstance()
        {
            if (handle != nullptr)
            {
                if (active)
                    descriptor->deactivate (handle);

                descriptor->cleanup (handle);
            }

            // The instance's message thread took the message thread's place.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        orvane::lv2::LV2Plugin& plugin() { return *static_cast<orvane::lv2::LV2Plugin*> (handle); }
        OrvaneChannelProcessor& processor() { return plugin().getProcessor(); }

        float& control (const char* id)
        {
            const auto& parameters = processor().getParameters();

            for (uint32_t i = 0; i < PortLayout::parameterCount; ++i)
                if (dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)])->paramID == id)
                    return controls[i];

            ADD_FAILURE() << "no port for " << id;
            return controls[PortLayout::freeWheeling];
        }

        float value (const char* id) { return processor().valueTreeState.getRawParameterValue (id)->load(); }

        /** Runs the signal through in blocks of the given size; returns the output.
            The first call activates the instance, with the controls set so far. */
        juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& signal, int block = blockSize)
        {
            if (! active)
            {
                descriptor->activate (handle);
                active = true;
            }

            juce::AudioBuffer<float> result (channels, signal.getNumSamples());

            for (int start = 0; start < signal.getNumSamples(); start += block)
            {
                const auto n = std::min (block, signal.getNumSamples() - start);

                for (int c = 0; c < channels; ++c)
                    std::memcpy (inputs[static_cast<size_t> (c)].data(), signal.getReadPointer (c, start), sizeof (float) * static_cast<size_t> (n));

                descriptor->run (handle, static_cast<uint32_t> (n));

                for (int c = 0; c < channels; ++c)
                    result.copyFrom (c, start, outputs[static_cast<size_t> (c)].data(), n);
            }

            return result;
        }

        int channels;
        PortLayout layout;
        UridMap map;
        int32_t int32 = 0;
        int64_t int64 = 0;
        float asFloat = 0.0f;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, optionsFeature {};
        std::vector<const LV2_Feature*> features;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        const LV2_State_Interface* state = nullptr;
        bool active = false;
        std::array<float, PortLayout::firstAudio> controls {};
        std::array<std::vector<float>, 2> inputs, outputs;
    };

    /** A few seconds' worth of a deterministic programme: tones, a burst and a pause. */
    juce::AudioBuffer<float> testSignal (int channels, int numSamples = 24000)
    {
        juce::AudioBuffer<float> signal (channels, numSamples);
        juce::Random random (7);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                const auto burst = (i / 4000) % 2 == 0 ? 0.6 : 0.05;
                signal.setSample (c, i, static_cast<float> (burst * std::sin (2.0 * orvane::test::pi * (220.0 + 110.0 * c) * t) + 0.05 * (random.nextFloat() - 0.5f)));
            }

        return signal;
    }

    /** The processor on its own, set up as a host would with the same settings. */
    juce::AudioBuffer<float> reference (int channels, const std::map<std::string, float>& settings,
                                        const juce::AudioBuffer<float>& signal, int block = blockSize)
    {
        OrvaneChannelProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set);
        buses.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (buses));

        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> result (signal);
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            const auto n = std::min (block, signal.getNumSamples() - start);
            juce::AudioBuffer<float> piece (result.getArrayOfWritePointers(), channels, start, n);
            processor.processBlock (piece, midi);
        }

        return result;
    }
    /** The state property of a session saved with the framework's LV2 wrapper
        (the builds before the plug-in had control ports): the processor's state
        block as text, with input trim +4.5 dB, MF gain -3 dB, channel 23, Bloom
        "Body", the compressor on and the compact view. */
    const char* const savedByEarlierBuild =
        "1146.PEjTA0zT.DP.i8VavE1XzYUZkcG.ADf.ArATAIUPMAP.BjFY.DvBEHFau8VaM8FYkAfcgwVckAP.IP...........A.TAIU"
        "PMAP.BjFY.DfBEL1asAGSo41Z.XWXrUWY.DPBD.............UPRETS.Df.oQF.AvPAi8Vav0TXqUVcvAfcgwVckAP.IP....."
        "........TAIUPMAP.BjFY.D.BEL1asA2StAfcgwVckAP.IP.........7+..TAIUPMAP.BjFY.DvBEL1asAGTxUVQwAfcgwVckAP"
        ".IP.............TAIUPMAP.BjFY.DPCEL1asAmTkwVYgMWY.XWXrUWY.DPBD........jFP..UPRETS.Df.oQF.ArPAi8VavM0"
        "XHAmY.XWXrUWY.DPBD.............UPRETS.Df.oQF.AvPAi8VavQEZxU1bnAfcgwVckAP.IP.........M.A.TAIUPMAP.BjF"
        "Y.DfAETVbO4F.1EFa0UF.Aj.A........v+C.PEjTA0D.AHPZjAP.JT.ZlYjbkEGRoAfcgwVckAP.IP.............TAIUPMAP"
        ".BjFY.D.BEflYGEVZtAfcgwVckAP.IP.............TAIUPMAP.BjFY.DPBEfFblYjbkEG.1EFa0UF.Aj.A........z.D.PEj"
        "TA0D.AHPZjAP.KTPZtAWczcTXo4F.1EFa0UF.Aj.A........R.D.PEjTA0D.AHPZjAP.JT.alYjbkEGRoAfcgwVckAP.IP....."
        "........TAIUPMAP.BjFY.D.BEvlYGEVZtAfcgwVckAP.IP.............TAIUPMAP.BjFY.D.BEzlYFIWYwAfcgwVckAP.IP."
        ".......zi.A.TAIUPMAP.BjFY.D.BEzlYGEVZtAfcgwVckAP.IP.........B.C.TAIUPMAP.BjFY.DPCEz1at8VSgsVYxgjd.XW"
        "XrUWY.DPBD........PCP..UPRETS.Df.oQF.ArPAuM2SlYFao4VY.XWXrUWY.DPBD.............UPRETS.Df.oQF.AvPAuMm"
        "TkEFazkVakAfcgwVckAP.IP.........7+..TAIUPMAP.BjFY.D.CE7VczAWczcTXo4F.1EFa0UF.Aj.A............PEjTA0D"
        ".AHPZjAP.JT.buwVXxkFc4AfcgwVckAP.IP.............TAIUPMAP.BjFY.DPCELWZrsFUkgGc0IWY.XWXrUWY.DPBD......"
        "..3CP..UPRETS.Df.oQF.AjPAyQ2UoQFcnAfcgwVckAP.IP........PV.A.TAIUPMAP.BjFY.D.CEPWazMDZg4lakwF.1EFa0UF"
        ".Aj.A........2.D.PEjTA0D.AHPZjAP.OTfc0MTXrklXxEFco8la.XWXrUWY.DPBD.............UPRETS.Df.oQF.AnPA1U2"
        "TuUmbiUF.1EFa0UF.Aj.A............";

    /** A host's state holding only what an earlier build saved. */
    HostState earlierSession (HostedInstance& host)
    {
        HostState session;
        auto& property = session.properties[host.map (orvane::lv2::stateKeyUri)];
        property.bytes.assign (savedByEarlierBuild, savedByEarlierBuild + std::strlen (savedByEarlierBuild) + 1);
        property.type = host.map (LV2_ATOM__String);
        return session;
    }
} // namespace

TEST (LV2Plugin, InstantiatesWhateverWidthTheHostGivesTheBlockSize)
{
    // Hosts pass the maximum block length as a 4-byte or an 8-byte integer, as a
    // long, a float, or not at all; each must give a working instance.
    const struct
    {
        BlockOption option;
        const char* what;
        int expectedBlockSize;
    } cases[] = {
        { BlockOption::int32, "4-byte atom:Int", 512 },
        { BlockOption::int64AsInt, "8-byte atom:Int (Audacity 3.2)", 512 },
        { BlockOption::int64AsLong, "atom:Long", 512 },
        { BlockOption::asFloat, "atom:Float", 512 },
        { BlockOption::none, "no option (a fallback size)", 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedInstance host (2, c.option, 512);
        ASSERT_NE (host.handle, nullptr);
        EXPECT_EQ (host.processor().getBlockSize(), c.expectedBlockSize);

        const auto signal = testSignal (2, 4096);
        const auto out = host.process (signal, 1000);
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.1f);
    }

    // No features at all: still an instance (without state, which needs the map).
    const auto* descriptor = orvane::lv2::pluginDescriptor (1);
    const LV2_Feature* none[] = { nullptr };
    auto* handle = descriptor->instantiate (descriptor, sampleRate, "/nowhere/", none);
    ASSERT_NE (handle, nullptr);
    descriptor->cleanup (handle);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

TEST (LV2Plugin, TheModuleHoldsTheStereoAndTheMonoPlugInAndOneEditor)
{
    ASSERT_NE (orvane::lv2::pluginDescriptor (0), nullptr);
    ASSERT_NE (orvane::lv2::pluginDescriptor (1), nullptr);
    EXPECT_EQ (orvane::lv2::pluginDescriptor (2), nullptr);
    EXPECT_STREQ (orvane::lv2::pluginDescriptor (0)->URI, "https://tirrel.audio/plugins/orvane-channel")
        << "the URI every saved session names";
    EXPECT_STREQ (orvane::lv2::pluginDescriptor (1)->URI, "https://tirrel.audio/plugins/orvane-channel-mono");
    ASSERT_NE (orvane::lv2::uiDescriptor (0), nullptr);
    EXPECT_STREQ (orvane::lv2::uiDescriptor (0)->URI, "https://tirrel.audio/plugins/orvane-channel:UI");
    EXPECT_EQ (orvane::lv2::uiDescriptor (1), nullptr);
}

TEST (LV2Plugin, SoundsLikeTheProcessorWithTheSameSettingsInMonoAndStereo)
{
    const struct
    {
        int channels;
        std::map<std::string, float> settings;
        const char* what;
    } cases[] = {
        { 2, {}, "stereo at the defaults" },
        { 1, {}, "mono at the defaults" },
        { 2, { { "inputGain", 6.0f } }, "stereo, input trim +6 dB" },
        { 1, { { "inputGain", 6.0f }, { "stWidth", 0.0f } }, "mono, trim and width" },
        { 2, { { "compOn", 1.0f }, { "compThresh", -20.0f }, { "bloomMode", 2.0f }, { "mfFreq", 3150.0f }, { "mfGain", 4.5f }, { "osRealtime", 3.0f }, { "tmtChannel", 17.0f } }, "stereo, compressor, Body, 8x, channel 17" },
        { 2, { { "stWidth", 0.0f } }, "stereo at width 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedInstance host (c.channels);
        ASSERT_NE (host.handle, nullptr);

        for (const auto& [id, value] : c.settings)
            host.control (id.c_str()) = value;

        const auto signal = testSignal (c.channels);
        orvane::test::expectIdentical (host.process (signal), reference (c.channels, c.settings, signal));
        EXPECT_EQ (host.controls[PortLayout::latency], static_cast<float> (host.processor().getLatencySamples()));
    }
}

TEST (LV2Plugin, APortAppliesWhenItChangesAndNotWhenItStaysPut)
{
    HostedInstance host (2);
    const auto signal = testSignal (2, 512);
    host.control ("inputGain") = 3.0f;
    host.process (signal);
    EXPECT_FLOAT_EQ (host.value ("inputGain"), 3.0f);

    // A change made elsewhere (the editor, a preset from the toolbar) holds while
    // the host's port keeps the value it had.
    auto* parameter = host.processor().valueTreeState.getParameter ("inputGain");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-4.0f));
    host.process (signal);
    EXPECT_FLOAT_EQ (host.value ("inputGain"), -4.0f);

    // The host moves its control: that wins. Out of range, it is held to the range;
    // a choice takes the nearest index.
    host.control ("inputGain") = 99.0f;
    host.control ("bloomMode") = 1.4f;
    host.control ("compOn") = 1.0f;
    host.process (signal);
    EXPECT_FLOAT_EQ (host.value ("inputGain"), 24.0f);
    EXPECT_FLOAT_EQ (host.value ("bloomMode"), 1.0f);
    EXPECT_FLOAT_EQ (host.value ("compOn"), 1.0f);

    // Not a number: ignored.
    host.control ("mfGain") = std::numeric_limits<float>::quiet_NaN();
    host.process (signal);
    EXPECT_FLOAT_EQ (host.value ("mfGain"), 0.0f);
}

TEST (LV2Plugin, TheParameterListenersAndTheSavedStateHearOfPortChanges)
{
    HostedInstance host (2);
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } heard;

    auto* parameter = host.processor().valueTreeState.getParameter ("mfGain");
    parameter->addListener (&heard);
    host.control ("mfGain") = 5.0f;
    host.process (testSignal (2, 512));
    EXPECT_EQ (heard.count, 0) << "nothing is called on the audio thread";

    host.plugin().deliverHostChanges();
    EXPECT_EQ (heard.count, 1);
    parameter->removeListener (&heard);

    HostState saved;
    ASSERT_EQ (host.state->save (host.handle, HostState::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);

    HostedInstance fresh (2);
    ASSERT_EQ (fresh.state->restore (fresh.handle, HostState::retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_FLOAT_EQ (fresh.value ("mfGain"), 5.0f);
}

TEST (LV2Plugin, RestoresTheStateEarlierBuildsSavedInSessions)
{
    // The host restores a session saved by an earlier build before the first
    // block, with the new control ports at their defaults.

    HostedInstance host (2);
    auto session = earlierSession (host);

    ASSERT_EQ (host.state->restore (host.handle, HostState::retrieve, &session, 0, nullptr), LV2_STATE_SUCCESS);
    host.process (testSignal (2, 512));

    EXPECT_FLOAT_EQ (host.value ("inputGain"), 4.5f);
    EXPECT_FLOAT_EQ (host.value ("mfGain"), -3.0f);
    EXPECT_FLOAT_EQ (host.value ("tmtChannel"), 23.0f);
    EXPECT_FLOAT_EQ (host.value ("bloomMode"), 2.0f);
    EXPECT_FLOAT_EQ (host.value ("compOn"), 1.0f);
    EXPECT_TRUE (host.processor().compactView);

    // What the instance saves now restores in an earlier build too: the same key,
    // type and form (an earlier build ignores the property it does not know).
    HostState saved;
    ASSERT_EQ (host.state->save (host.handle, HostState::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    const auto& written = saved.properties[host.map (orvane::lv2::stateKeyUri)];
    EXPECT_EQ (written.type, host.map (LV2_ATOM__String));
    EXPECT_STREQ (written.bytes.data(), savedByEarlierBuild);
    // The host's ports still hold their defaults, not these settings: so the state
    // is saved without the mark that would let those ports decide at the next load.
    EXPECT_EQ (saved.properties.size(), 1u);

    // Once the ports hold what the plug-in runs with, the mark is saved too.
    for (const auto& [id, value] : std::map<std::string, float> { { "inputGain", 4.5f }, { "mfGain", -3.0f }, { "tmtChannel", 23.0f }, { "bloomMode", 2.0f }, { "compOn", 1.0f } })
        host.control (id.c_str()) = value;

    host.process (testSignal (2, 512));
    HostState agreed;
    ASSERT_EQ (host.state->save (host.handle, HostState::store, &agreed, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ (agreed.properties.size(), 2u) << "the state and the mark that the host restores the ports with it";
}

TEST (LV2Plugin, AfterARestoreTheStateOrTheHostsPortsDecideAsTheStatesOriginSays)
{
    // A state this build saved: input trim +7.5 dB, channel 33.
    HostState saved;
    {
        HostedInstance first (2);
        first.control ("inputGain") = 7.5f;
        first.control ("tmtChannel") = 33.0f;
        first.process (testSignal (2, 512));
        ASSERT_EQ (first.state->save (first.handle, HostState::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    }

    enum class Ports
    {
        leftAtDefaults, // the host has no values for the ports (or never sets them)
        restored,       // the host restores the ports it saved with the state
        movedElsewhere  // the host runs with other values (its own, after the restore)
    };

    const struct
    {
        const char* what;
        bool earlierBuild, running;
        Ports ports;
        float inputGain, channel; // what the plug-in must run with
    } cases[] = {
        // The settings of a session from before the ports live in its state alone.
        { "earlier build, fresh instance", true, false, Ports::leftAtDefaults, 4.5f, 23.0f },
        { "earlier build, running instance", true, true, Ports::leftAtDefaults, 4.5f, 23.0f },
        // A fresh instance takes the state even when the host does not set the ports.
        { "this build, fresh instance", false, false, Ports::leftAtDefaults, 7.5f, 33.0f },
        { "this build, fresh instance, ports restored", false, false, Ports::restored, 7.5f, 33.0f },
        // A running instance agrees with the host's ports, which the host restores.
        { "this build, running, ports restored", false, true, Ports::restored, 7.5f, 33.0f },
        { "this build, running, ports elsewhere", false, true, Ports::movedElsewhere, -3.0f, 9.0f },
        // A host that restores such a state without its ports keeps its own ports' word.
        { "this build, running, ports not restored", false, true, Ports::leftAtDefaults, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedInstance host (2);

        if (c.running)
            host.process (testSignal (2, 512));

        auto state = c.earlierBuild ? earlierSession (host) : saved;
        ASSERT_EQ (host.state->restore (host.handle, HostState::retrieve, &state, 0, nullptr), LV2_STATE_SUCCESS);

        if (c.ports == Ports::restored)
        {
            host.control ("inputGain") = 7.5f;
            host.control ("tmtChannel") = 33.0f;
        }
        else if (c.ports == Ports::movedElsewhere)
        {
            host.control ("inputGain") = -3.0f;
            host.control ("tmtChannel") = 9.0f;
        }

        host.process (testSignal (2, 512));
        EXPECT_FLOAT_EQ (host.value ("inputGain"), c.inputGain);
        EXPECT_FLOAT_EQ (host.value ("tmtChannel"), c.channel);

        // A port the host moves afterwards applies in every case.
        host.control ("inputGain") = -2.0f;
        host.process (testSignal (2, 512));
        EXPECT_FLOAT_EQ (host.value ("inputGain"), -2.0f);
        EXPECT_FLOAT_EQ (host.value ("tmtChannel"), c.channel);
    }
}

TEST (LV2Plugin, RunsWithoutAllocatingOrLockingWhileThePortsMove)
{
    // The compressor working hard, so that the gain reduction moves every block.
    HostedInstance host (2);
    host.control ("compOn") = 1.0f;
    host.control ("compThresh") = -30.0f;
    auto signal = testSignal (2, blockSize);
    signal.applyGain (2.0f);
    host.process (signal);

    for (const bool moving : { false, true })
    {
        SCOPED_TRACE (moving ? "ports moving every block" : "ports still");

        for (int block = 0; block < 8; ++block)
        {
            if (moving)
            {
                host.control ("inputGain") = static_cast<float> (block);
                host.control ("mfFreq") = 500.0f + 100.0f * static_cast<float> (block);
                host.control ("bloomMode") = static_cast<float> (block % 3);
            }

            for (int c = 0; c < 2; ++c)
                std::memcpy (host.inputs[static_cast<size_t> (c)].data(), signal.getReadPointer (c), sizeof (float) * blockSize);

            orvane::test::AllocationCounter allocations;
            orvane::test::LockCounter locks;
            host.descriptor->run (host.handle, blockSize);
            EXPECT_EQ (allocations.getCount(), 0);
            EXPECT_EQ (locks.getCount(), 0);
        }
    }

    EXPECT_FLOAT_EQ (host.value ("inputGain"), 7.0f);
    EXPECT_GT (host.controls[PortLayout::gainReduction], 3.0f) << "the reduction reaches its output port";
}
