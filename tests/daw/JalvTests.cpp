#include <gtest/gtest.h>

#include "daw/JalvRig.h"
#include "presets/FactoryPresets.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <regex>

#ifndef ORVANE_LV2_BUNDLE_DIR
 #error "ORVANE_LV2_BUNDLE_DIR must name the built LV2 bundle folder"
#endif

// Our LV2 plug-ins, mono and stereo, in jalv, the reference LV2 host, on a private
// JACK server (see JalvRig.h): set up as a user would (a control on the command
// line, a factory preset from jalv's console, a state jalv saved and loads into a
// new process), played a known signal, and heard against the library's own
// processor run in this process at jalv's rate and block size.
//
// The reference hears what the plug-in heard: silence first, long enough for the
// trims' and filters' smoothing to settle, then the signal in blocks of the JACK
// period cut where jalv cut them. The recording is lined up by the server's frame
// clock; the reference carries the same oversampling latency, so the two line up
// without a shift, which a cross-correlation confirms. When the plug-in and the
// library compute the same floats the match is exact; the checks allow what a
// different but equivalent route to the same settings could change (0.1 dB in level
// and a residual 60 dB down), and the note each case prints says which it was.
namespace
{
    using namespace orvane::test::jalv;

    constexpr int sampleRate = 48000;
    constexpr int period = 512;
    constexpr double seconds = 2.0;

    const std::string stereoUri = "https://tirrel.audio/plugins/orvane-channel";
    const std::string monoUri = "https://tirrel.audio/plugins/orvane-channel-mono";

    std::string bundleFolder() { return ORVANE_LV2_BUNDLE_DIR; }

    // The bundle's parent folder first, then the system's LV2 folder with lv2core
    // and the extension bundles, as a user's default search path has them; never
    // the user's own ~/.lv2, which may hold an older build.
    std::string lv2Path()
    {
        const auto bundle = bundleFolder();
        const auto parent = bundle.substr (0, bundle.find_last_of ('/', bundle.find_last_not_of ('/')));
        return parent + ":/usr/lib/lv2";
    }

    std::string whyNotRunnable (bool saving)
    {
        if (const auto missing = missingTools (saving); ! missing.empty())
            return "not installed: " + missing + " (scripts/test installs them)";

        if (readText (bundleFolder() + "/manifest.ttl").empty())
            return "the LV2 bundle is not built: " + bundleFolder();

        return {};
    }

    std::vector<std::string> audioPorts (const char* direction, int channels)
    {
        std::vector<std::string> symbols;

        for (int ch = 1; ch <= channels; ++ch)
            symbols.push_back (std::string ("audio_") + direction + "_" + std::to_string (ch));

        return symbols;
    }

    /** Parameter values in their own units (dB, Hz, 0/1, choice index), by ID: the
        values of the plug-in's control ports. */
    using Settings = std::map<std::string, float>;

    std::vector<std::string> asArguments (const Settings& settings)
    {
        std::vector<std::string> arguments;

        for (const auto& [id, value] : settings)
            arguments.push_back (id + "=" + std::to_string (value));

        return arguments;
    }

    /** The library's processor with this factory preset (or none) and these settings on top. */
    void setUp (OrvaneChannelProcessor& processor, const juce::String& preset, const Settings& settings)
    {
        if (preset.isNotEmpty())
            FactoryPresets::apply (processor, processor.valueTreeState, FactoryPresets::indexOf (preset));

        for (const auto& [id, value] : settings)
            if (auto* p = processor.valueTreeState.getParameter (id.c_str()))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Every control input port's value for these settings: each parameter but the
        gain-reduction meter, which is an output. */
    Settings portValues (const juce::String& preset, const Settings& settings)
    {
        OrvaneChannelProcessor processor;
        setUp (processor, preset, settings);
        Settings values;

        for (auto* parameter : processor.getParameters())
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (p->getParameterID() != orvane::ParamIDs::compGrMeter)
                    values[p->getParameterID().toStdString()] = p->convertFrom0to1 (p->getValue());

        return values;
    }

    struct Reference
    {
        Channels output;
        int latency = 0;
    };

    /** The signal through the library's processor as jalv runs the plug-in: in real
        time, at the same rate, in blocks of the period, after the same preroll. */
    Reference render (int channels, const juce::String& preset, const Settings& settings, const Channels& signal)
    {
        OrvaneChannelProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setNonRealtime (false);
        setUp (processor, preset, settings);
        processor.setRateAndBufferSizeDetails (sampleRate, period);
        processor.prepareToPlay (sampleRate, period);

        const PassTiming timing;
        juce::AudioBuffer<float> block (channels, period);
        juce::MidiBuffer midi;

        for (int i = 0; i < (timing.preroll + period - 1) / period; ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
        }

        const auto length = signal[0].size();
        const auto total = length + static_cast<size_t> (timing.tail);
        Reference reference;
        reference.output.assign (static_cast<size_t> (channels), std::vector<float> (total, 0.0f));

        for (size_t start = 0; start < total; start += period)
        {
            block.clear();

            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = start; i < start + period && i < length; ++i)
                    block.setSample (ch, static_cast<int> (i - start), signal[static_cast<size_t> (ch)][i]);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = start; i < start + period && i < total; ++i)
                    reference.output[static_cast<size_t> (ch)][i] = block.getSample (ch, static_cast<int> (i - start));
        }

        reference.latency = processor.getLatencySamples();
        return reference;
    }

    /** A port's value in a state jalv saved: the pset:value following its symbol. */
    std::optional<double> savedPortValue (const std::string& stateTtl, const std::string& symbol)
    {
        const std::regex entry ("lv2:symbol\\s+\"" + symbol + "\"\\s*;\\s*pset:value\\s+([-+0-9.eE]+)");
        std::smatch found;

        if (! std::regex_search (stateTtl, found, entry))
            return std::nullopt;

        return std::stod (found[1].str());
    }

    bool closeTo (double a, double b) { return std::abs (a - b) <= 1.0e-4 * std::max (1.0, std::abs (b)); }

#define ORVANE_REQUIRE_JALV(saving)                           \
 if (const auto why = whyNotRunnable (saving); ! why.empty()) \
  GTEST_SKIP() << why;
}

TEST (Jalv, EachPlugInSoundsAsTheLibraryInEachWayAUserSetsItUp)
{
    ORVANE_REQUIRE_JALV (false);

    struct Case
    {
        const char* name;
        std::string uri;
        int channels;
        Settings controls;       // passed with -c, or saved and loaded
        const char* preset = ""; // a factory preset by name, applied from jalv's console by its URI
        const char* presetUri = "";
        bool saveAndReload = false; // the controls saved by jalv.gtk3, then loaded with -l into a new jalv
    };

    const Case cases[] = {
        { "stereo at its defaults", stereoUri, 2, {} },
        { "mono at its defaults", monoUri, 1, {} },
        { "stereo with inputGain=6 from the command line", stereoUri, 2, { { orvane::ParamIDs::inputGain, 6.0f } } },
        { "stereo with the Lead Vocal preset from the console", stereoUri, 2, {}, "Lead Vocal", "https://tirrel.audio/plugins/orvane-channel/presets/lead-vocal" },
        { "stereo reloaded from a state saved with other settings", stereoUri, 2, { { orvane::ParamIDs::outputGain, -6.0f }, { orvane::ParamIDs::hpfFreq, 120.0f }, { orvane::ParamIDs::stWidth, 40.0f } }, "", "", true },
    };

    const auto signals = [] {
        std::map<int, Channels> s;
        s[1] = testSignal (1, sampleRate, seconds);
        s[2] = testSignal (2, sampleRate, seconds);
        return s;
    }();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (*c.preset == 0 || FactoryPresets::indexOf (c.preset) >= 0) << c.preset;

        if (c.saveAndReload && ! missingTools (true).empty())
        {
            std::cout << "note: " << c.name << " skipped, not installed: " << missingTools (true) << std::endl;
            continue;
        }

        const TempFolder folder ("orvane-jalv");
        const JackServer server (folder.path(), sampleRate, period);
        ASSERT_TRUE (server.ok()) << server.error();

        JalvOptions options { c.uri, {}, {}, lv2Path() };

        if (c.saveAndReload)
        {
            auto saving = options;
            saving.controls = asArguments (c.controls);
            ASSERT_EQ (saveStateWithJalvGtk (sampleRate, period, saving, folder / "state", folder.path()), "");

            const auto saved = readText (folder / "state/state.ttl");

            for (const auto& [id, value] : c.controls)
            {
                const auto inState = savedPortValue (saved, id);
                ASSERT_TRUE (inState.has_value()) << id << " is not in the saved state:\n"
                                                  << saved;
                EXPECT_TRUE (closeTo (*inState, value)) << id << " saved as " << *inState;
            }

            options.stateFolder = folder / "state";
        }
        else
        {
            options.controls = asArguments (c.controls);
        }

        JalvConsole jalv (server, options, folder.path());
        ASSERT_TRUE (jalv.waitUntilReady (30.0)) << jalv.log();

        const auto ports = portsOf (server, jalv.clientName());
        const auto inputs = portNames (jalv.clientName(), audioPorts ("in", c.channels));
        const auto outputs = portNames (jalv.clientName(), audioPorts ("out", c.channels));

        for (const auto& port : inputs)
            ASSERT_NE (std::find (ports.begin(), ports.end(), port), ports.end()) << port << " missing:\n"
                                                                                  << jalv.log();

        for (const auto& port : outputs)
            ASSERT_NE (std::find (ports.begin(), ports.end(), port), ports.end()) << port << " missing:\n"
                                                                                  << jalv.log();

        // jalv shows the control values it runs the plug-in with: at start, and after
        // a preset. Every parameter has its port, at the value the library gives it.
        auto shown = controlValues (jalv.startup());

        if (*c.preset != 0)
        {
            const auto answer = jalv.applyPreset (c.presetUri);
            ASSERT_TRUE (answer.has_value()) << jalv.log();
            shown = controlValues (*answer);
        }

        for (const auto& [id, value] : portValues (c.preset, c.controls))
        {
            const auto it = shown.find (id);
            ASSERT_NE (it, shown.end()) << "no control port " << id << ":\n"
                                        << jalv.log();
            EXPECT_TRUE (closeTo (it->second, value)) << id << " is " << it->second << ", the library has " << value;
        }

        const auto& signal = signals.at (c.channels);
        const auto take = playThrough (server, inputs, outputs, signal);
        ASSERT_EQ (take.error, "") << jalv.log();

        // jalv lists no latency among its monitors (the port is marked not for
        // display), and reports it to JACK on the wrong side; the lag of the take
        // against the library, which is delayed by the same latency, says it.
        const auto reference = render (c.channels, c.preset, c.controls, signal);
        const auto length = signal[0].size();
        EXPECT_EQ (bestLag (take.output, reference.output, length * 3 / 10, 8192, 2048), 0) << "delayed unlike the library";

        const auto match = compare (take.output, reference.output);
        ASSERT_TRUE (match.sameShape);
        EXPECT_NEAR (match.levelDifferenceDb, 0.0, 0.1) << describe (match);
        EXPECT_LE (match.residualDb, -60.0) << describe (match);
        std::cout << "note: " << c.name << ": " << (match.differingSamples == 0 ? "bit-identical to the library" : describe (match))
                  << ", latency " << reference.latency << std::endl;

        // The settings reached the sound.
        if (! c.controls.empty() || *c.preset != 0)
        {
            const auto plain = render (c.channels, "", {}, signal);
            EXPECT_GT (compare (take.output, plain.output).residualDb, -30.0) << "sounds as at the defaults";
        }
    }
}
