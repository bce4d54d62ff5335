#include <iostream>
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <cstdlib>
#include <map>

// The plug-in in the workstation our Debian users have: Ardour 7, driven headless
// through its Lua session interpreter with the "None (Dummy)" audio backend.
//
// Ardour's headless session corrupts its heap now and then, mostly while it is torn
// down and sometimes during the export (with this plug-in about one run in ten to
// twenty; a run under valgrind showed no invalid access in the plug-in). The driver script
// therefore writes every result, the export included, before it closes the session,
// and ends its results with a line "done". A run counts by that file alone: its exit
// status, a crash or a hang after "done" are ignored, and a run that never got there
// is tried again, after a pause (failed runs have come in bursts).
namespace
{
    const juce::String pluginUri = ORVANE_LV2_URI;
    const juce::String vst3Name = "Orvane Channel";
    constexpr int attempts = 6;
    constexpr int pauseAfterAFailedRunMs = 2000;
    constexpr int runTimeoutSeconds = 120;

    bool ardourInstalled()
    {
        return juce::File ("/usr/bin/ardour7-lua").existsAsFile();
    }

    /** The places Ardour reads from, all inside one temporary folder: its
        configuration (with the test source script), its plug-in cache (with the
        VST3 bundle scanned), and a home folder holding the VST3 preset files where
        VST3 hosts look for them. */
    struct ArdourHome
    {
        ArdourHome()
        {
            root.getChildFile ("config/ardour7/scripts").createDirectory();
            juce::File (ORVANE_DAW_TEST_SOURCE).copyFileTo (root.getChildFile ("config/ardour7/scripts/orvane_test_source.lua"));

            const auto presets = root.getChildFile ("home/.vst3/presets/TIRREL Audio/Orvane Channel");
            presets.createDirectory();

            for (const auto& f : juce::File (ORVANE_VST3_PRESETS).findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
                f.copyFileTo (presets.getChildFile (f.getFileName()));

            // Ardour finds a VST3 plug-in only through its scanner's cache.
            const auto scan = environment() + " /usr/lib/ardour7/ardour-vst3-scanner -q -f " + quoted (ORVANE_VST3_BUNDLE)
                              + " > " + quoted (root.getChildFile ("scan.log").getFullPathName()) + " 2>&1";
            scanned = std::system (scan.toRawUTF8()) == 0;
        }

        ~ArdourHome() { root.deleteRecursively(); }

        static juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

        juce::String environment() const
        {
            // What Debian's ardour7-lua wrapper sets, plus our own folders.
            return "env LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7"
                   " ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp HOME="
                   + quoted (root.getChildFile ("home").getFullPathName())
                   + " XDG_CONFIG_HOME=" + quoted (root.getChildFile ("config").getFullPathName())
                   + " XDG_CACHE_HOME=" + quoted (root.getChildFile ("cache").getFullPathName())
                   + " LV2_PATH=" + quoted (juce::File (ORVANE_LV2_BUNDLE).getParentDirectory().getFullPathName())
                   + " VST3_PATH=" + quoted (juce::File (ORVANE_VST3_BUNDLE).getParentDirectory().getFullPathName());
        }

        juce::File root = juce::File::createTempFile ("orvane-daw");
        bool scanned = false;
    };

    ArdourHome& home()
    {
        static ArdourHome h;
        return h;
    }

    enum class Format
    {
        lv2,
        vst3
    };

    const char* nameOf (Format f) { return f == Format::lv2 ? "LV2" : "VST3"; }

    /** What one run of the driver script is asked to do. */
    struct Job
    {
        Format format = Format::lv2;
        juce::String track = "stereo"; // "stereo", "strict" or "flexible"
        juce::String action = "create";
        juce::String session;              // folder name under the temporary root
        std::map<juce::String, float> set; // parameter ID -> value in its own units
        juce::String preset, exportName, latencyControl;
        juce::StringArray report; // host controls whose values the run reports
        juce::String automate;    // "name=sample:value,..." an automation lane to play
        bool bypass = false, lookForPresets = false;
        bool monoPlugIn = false; // the LV2 mono plug-in instead of the stereo one
    };

    /** What a run reported, and the exported audio when it exported. */
    struct Outcome
    {
        bool done = false;
        std::map<juce::String, juce::String> results;
        juce::AudioBuffer<float> audio;
        juce::String log;

        juce::String operator[] (const juce::String& key) const
        {
            const auto it = results.find (key);
            return it == results.end() ? juce::String() : it->second;
        }
    };

    // A parameter as the host's controls name it: by its name, the LV2 plug-in's
    // control port and the VST3 parameter alike.
    juce::String hostName (Format, const juce::String& id)
    {
        OrvaneChannelProcessor processor;

        if (auto* p = processor.valueTreeState.getParameter (id))
            return p->getName (100);

        return id;
    }

    // A value as the host's control takes it: LV2 ports in the parameter's own
    // units, VST3 parameters normalised to 0...1.
    float hostValue (Format format, const juce::String& id, float value)
    {
        if (format == Format::lv2)
            return value;

        OrvaneChannelProcessor processor;
        auto* p = processor.valueTreeState.getParameter (id);
        return p != nullptr ? p->convertTo0to1 (value) : value;
    }

    juce::File sessionFolder (const juce::String& name) { return home().root.getChildFile ("sessions").getChildFile (name); }

    Outcome run (const Job& job)
    {
        Outcome outcome;
        const auto folder = sessionFolder (job.session);
        const auto results = home().root.getChildFile ("results.txt");
        const auto logFile = home().root.getChildFile ("run.log");

        juce::String set;

        for (const auto& [id, value] : job.set)
            set << hostName (job.format, id) << "=" << hostValue (job.format, id, value) << ";";

        juce::String presetNames;

        if (job.lookForPresets)
            for (const auto& p : FactoryPresets::getPresets())
                presetNames << p.name << ";";

        for (int attempt = 0; attempt < attempts && ! outcome.done; ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (pauseAfterAFailedRunMs);

            if (job.action == "create")
                folder.deleteRecursively();

            folder.getParentDirectory().createDirectory();
            results.deleteFile();

            const auto command = home().environment() + " ORVANE_SESSION=" + ArdourHome::quoted (folder.getFullPathName())
                                 + " ORVANE_RESULTS=" + ArdourHome::quoted (results.getFullPathName())
                                 + " ORVANE_ACTION=" + job.action + " ORVANE_FORMAT=" + nameOf (job.format)
                                 + " ORVANE_TRACK=" + job.track
                                 + " ORVANE_PLUGIN=" + ArdourHome::quoted (job.format == Format::vst3 ? vst3Name : job.monoPlugIn ? pluginUri + "-mono"
                                                                                                                                  : pluginUri)
                                 + " ORVANE_SET=" + ArdourHome::quoted (set)
                                 + " ORVANE_PRESET=" + ArdourHome::quoted (job.preset)
                                 + " ORVANE_PRESET_NAMES=" + ArdourHome::quoted (presetNames)
                                 + " ORVANE_REPORT=" + ArdourHome::quoted (job.report.joinIntoString (";"))
                                 + " ORVANE_AUTOMATE=" + ArdourHome::quoted (job.automate)
                                 + " ORVANE_BYPASS=" + (job.bypass ? "1" : "0")
                                 + " ORVANE_EXPORT=" + ArdourHome::quoted (job.exportName)
                                 + " ORVANE_LATENCY=" + ArdourHome::quoted (job.latencyControl)
                                 + " timeout -s KILL " + juce::String (runTimeoutSeconds) + " /usr/lib/ardour7/luasession "
                                 + ArdourHome::quoted (ORVANE_DAW_DRIVER) + " > " + ArdourHome::quoted (logFile.getFullPathName())
                                 + " 2>&1";

            // The exit status is the host's business: only the results file counts.
            [[maybe_unused]] const auto status = std::system (command.toRawUTF8());
            outcome.log = logFile.loadFileAsString();
            outcome.results.clear();

            juce::StringArray lines;
            lines.addLines (results.loadFileAsString());

            for (const auto& line : lines)
            {
                if (line == "done")
                    outcome.done = true;
                else if (line.isNotEmpty())
                    outcome.results[line.upToLastOccurrenceOf (" ", false, false)] = line.fromLastOccurrenceOf (" ", false, false);
            }
        }

        if (outcome.done && job.exportName.isNotEmpty())
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const auto file = folder.getChildFile ("out").getChildFile (job.exportName + ".wav");

            if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
            {
                outcome.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&outcome.audio, 0, (int) reader->lengthInSamples, 0, true, true);
            }
        }

        return outcome;
    }

    double rmsDb (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        const auto start = b.getNumSamples() / 4; // after the filters and the compressor have settled

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);

        const auto count = std::max (1, b.getNumChannels() * (b.getNumSamples() - start));
        return 10.0 * std::log10 (sum / count + 1.0e-30);
    }

    double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 1.0e9;

        double worst = 0.0;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return worst;
    }

    /** The plug-in state Ardour saved with an LV2 session: the framework's state
        string in the session's plug-in state folder, decoded. */
    juce::ValueTree savedLv2State (const juce::String& session)
    {
        for (const auto& ttl : sessionFolder (session).getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
        {
            const auto text = ttl.loadFileAsString();
            const auto key = text.indexOf (":StateString>");

            if (key < 0)
                continue;

            const auto open = text.indexOf (key, "\"");
            const auto close = text.indexOf (open + 1, "\"");
            juce::MemoryBlock block;

            if (open > 0 && close > open && block.fromBase64Encoding (text.substring (open + 1, close)))
                return juce::ValueTree::readFromData (block.getData(), block.getSize());
        }

        return {};
    }

    float savedValue (const juce::ValueTree& state, const juce::String& id)
    {
        const auto param = state.getChildWithProperty ("id", id);
        return param.isValid() ? static_cast<float> (param.getProperty ("value")) : std::nanf ("");
    }

    std::string describe (const Outcome& o) { return ("host log:\n" + o.log.getLastCharacters (3000)).toStdString(); }

#define ORVANE_REQUIRE_ARDOUR()                                            \
 if (! ardourInstalled())                                                  \
  GTEST_SKIP() << "Ardour 7 is not installed (scripts/setup installs it)"; \
 ASSERT_TRUE (home().scanned) << home().root.getChildFile ("scan.log").loadFileAsString();
}

TEST (Ardour, EachFormatOnEachTrackIsHeardAndFollowsItsSettings)
{
    ORVANE_REQUIRE_ARDOUR();

    for (const auto format : { Format::lv2, Format::vst3 })
    {
        for (const juce::String track : { "stereo", "strict", "flexible" })
        {
            SCOPED_TRACE (juce::String (nameOf (format)) + " on a " + track + " track");

            Job job;
            job.format = format;
            job.track = track;
            job.session = "tracks";
            job.exportName = "plain";
            const auto plain = run (job);
            ASSERT_TRUE (plain.done) << describe (plain);
            ASSERT_EQ (plain["found"], "true") << describe (plain);
            ASSERT_EQ (plain.audio.getNumChannels(), 2) << describe (plain);

            job.bypass = true;
            job.exportName = "bypassed";
            const auto bypassed = run (job);
            ASSERT_TRUE (bypassed.done) << describe (bypassed);

            job.bypass = false;
            job.set = { { orvane::ParamIDs::outputGain, -12.0f } };
            job.exportName = "trimmed";
            const auto trimmed = run (job);
            ASSERT_TRUE (trimmed.done) << describe (trimmed);
            EXPECT_EQ (trimmed["set " + hostName (format, orvane::ParamIDs::outputGain)], "true");

            // Heard, near the level of the same audio bypassed (the defaults colour
            // but hardly change the level), and really processed.
            EXPECT_GT (rmsDb (plain.audio), -30.0) << "silent through the plug-in";
            EXPECT_NEAR (rmsDb (plain.audio), rmsDb (bypassed.audio), 1.5);
            EXPECT_GT (largestDifference (plain.audio, bypassed.audio), 1.0e-4) << "not processed";

            // The host's control reaches the sound: the output trim's 12 dB.
            EXPECT_NEAR (rmsDb (trimmed.audio) - rmsDb (plain.audio), -12.0, 0.3);
        }
    }
}

TEST (Ardour, SettingsSurviveASaveAndAReloadInANewProcess)
{
    ORVANE_REQUIRE_ARDOUR();

    for (const auto format : { Format::lv2, Format::vst3 })
    {
        SCOPED_TRACE (nameOf (format));

        Job job;
        job.format = format;
        job.session = "reload";
        job.exportName = "plain";
        const auto plain = run (job);
        ASSERT_TRUE (plain.done) << describe (plain);

        job.set = { { orvane::ParamIDs::outputGain, -12.0f }, { orvane::ParamIDs::stWidth, 40.0f }, { orvane::ParamIDs::hpfFreq, 120.0f } };
        job.exportName = "first";
        const auto first = run (job);
        ASSERT_TRUE (first.done) << describe (first);

        Job reload;
        reload.format = format;
        reload.action = "reload";
        reload.session = "reload";
        reload.exportName = "second";
        const auto second = run (reload);
        ASSERT_TRUE (second.done) << describe (second);

        // The settings are audible after the reload: the same sound as before it,
        // 12 dB and more below the plug-in at its defaults.
        EXPECT_LT (largestDifference (first.audio, second.audio), 1.0e-5);
        EXPECT_LT (rmsDb (second.audio) - rmsDb (plain.audio), -11.0);

        // And read back where the host keeps them: its own controls show the values.
        EXPECT_NEAR (second["value Output Trim"].getFloatValue(), hostValue (format, orvane::ParamIDs::outputGain, -12.0f), 1.0e-4f);
        EXPECT_NEAR (second["value Width"].getFloatValue(), hostValue (format, orvane::ParamIDs::stWidth, 40.0f), 1.0e-4f);
        EXPECT_NEAR (second["value HPF"].getFloatValue(), hostValue (format, orvane::ParamIDs::hpfFreq, 120.0f), 1.0e-4f);

        if (format == Format::lv2)
        {
            // The plug-in's own state holds them too.
            const auto state = savedLv2State ("reload");
            ASSERT_TRUE (state.isValid());
            EXPECT_NEAR (savedValue (state, orvane::ParamIDs::outputGain), -12.0f, 0.01f);
            EXPECT_NEAR (savedValue (state, orvane::ParamIDs::stWidth), 40.0f, 0.01f);
            EXPECT_NEAR (savedValue (state, orvane::ParamIDs::hpfFreq), 120.0f, 0.01f);
        }
    }
}

TEST (Ardour, LatencyFollowsEveryOversamplingFactorTheHostReaches)
{
    ORVANE_REQUIRE_ARDOUR();

    // Only the LV2 build lets Ardour reach the oversampling choice: Ardour lists
    // only automatable VST3 parameters, and the oversampling choices are not.
    Job job;
    job.format = Format::lv2;
    job.session = "latency";
    job.latencyControl = hostName (Format::lv2, orvane::ParamIDs::osRealtime) + "=0,1,2,3";
    const auto outcome = run (job);
    ASSERT_TRUE (outcome.done) << describe (outcome);

    bool anyLatency = false;

    for (int index = 0; index <= OrvaneChannelProcessor::maximumOsIndex; ++index)
    {
        OrvaneChannelProcessor processor;
        auto* os = processor.valueTreeState.getParameter (orvane::ParamIDs::osRealtime);
        os->setValueNotifyingHost (os->convertTo0to1 ((float) index));
        processor.prepareToPlay (48000.0, 1024);

        const auto reported = outcome["latency " + juce::String (index)];
        ASSERT_TRUE (reported.isNotEmpty()) << "factor " << index << "\n"
                                            << describe (outcome);
        EXPECT_EQ (reported.getIntValue(), processor.getLatencySamples()) << "factor " << index;
        anyLatency = anyLatency || processor.getLatencySamples() > 0;
    }

    EXPECT_TRUE (anyLatency);
}

TEST (Ardour, TheHostsPresetMenuOffersAndLoadsEveryFactoryPreset)
{
    ORVANE_REQUIRE_ARDOUR();
    const auto presets = FactoryPresets::getPresets();
    const auto& lead = presets[(size_t) FactoryPresets::indexOf ("Lead Vocal")];

    for (const auto format : { Format::lv2, Format::vst3 })
    {
        SCOPED_TRACE (nameOf (format));
        Job job;
        job.format = format;
        job.session = "presets";
        job.lookForPresets = true;
        job.preset = "Lead Vocal";
        job.exportName = "preset";

        for (const auto& pv : lead.values)
            job.report.add (hostName (format, pv.id));

        const auto outcome = run (job);
        ASSERT_TRUE (outcome.done) << describe (outcome);
        EXPECT_EQ (outcome["presets"].getIntValue(), (int) presets.size());
        EXPECT_EQ (outcome["preset loaded"], "true");

        // Chosen from the host's own menu, the preset loads at once: Ardour 7.3 once
        // waited for ever inside a VST3 plug-in's state call.
        EXPECT_LT (outcome["preset load ms"].getIntValue(), 1000) << outcome["preset load ms"];

        // The host's own controls show the preset's values. (Ardour 7.3 keeps no value
        // of its own for an LV2 plug-in's properties: there the saved state shows them.)
        for (const auto& pv : lead.values)
        {
            if (format == Format::vst3)
            {
                EXPECT_NEAR (outcome["value " + hostName (format, pv.id)].getFloatValue(), hostValue (format, pv.id, pv.value),
                             1.0e-3f * std::max (1.0f, std::abs (hostValue (format, pv.id, pv.value))))
                    << pv.id;
            }
        }

        std::cout << "note: " << nameOf (format) << " preset loaded from the host's menu in " << outcome["preset load ms"] << " ms" << std::endl;

        // What the toolbar applies is what the session stores: every value of the
        // preset, the rest at their defaults.
        if (format == Format::lv2)
        {
            const auto state = savedLv2State ("presets");
            ASSERT_TRUE (state.isValid());

            for (const auto& pv : lead.values)
                EXPECT_NEAR (savedValue (state, pv.id), pv.value, 1.0e-3f * std::max (1.0f, std::abs (pv.value))) << pv.id;

            EXPECT_NEAR (savedValue (state, orvane::ParamIDs::outputGain), 0.0f, 1.0e-4f);
        }
        else
        {
            // The VST3 state is the host's to keep: the session reloaded in a new
            // process brings the preset back.
            Job reload;
            reload.format = format;
            reload.session = "presets";
            reload.action = "reload";
            reload.report = job.report;
            const auto reloaded = run (reload);
            ASSERT_TRUE (reloaded.done) << describe (reloaded);

            for (const auto& pv : lead.values)
                EXPECT_NEAR (reloaded["value " + hostName (format, pv.id)].getFloatValue(), hostValue (format, pv.id, pv.value), 1.0e-3f)
                    << pv.id;

            EXPECT_NEAR (reloaded["value Output Trim"].getFloatValue(), hostValue (format, orvane::ParamIDs::outputGain, 0.0f), 1.0e-4f);
        }
    }
}

TEST (Ardour, ExportRendersAtTheOfflineOversamplingChoice)
{
    ORVANE_REQUIRE_ARDOUR();

    // An export freewheels. With real time off and offline at 8x, the export must
    // be the one made at 8x in real time, and unlike the one made without
    // oversampling. The LV2 build is the one whose choices Ardour reaches.
    const auto render = [] (float realtime, float offline, const char* name) {
        Job job;
        job.format = Format::lv2;
        job.session = "offline";
        job.set = { { orvane::ParamIDs::osRealtime, realtime }, { orvane::ParamIDs::osOffline, offline }, { orvane::ParamIDs::silkTexture, 100.0f } };
        job.exportName = name;
        return run (job);
    };

    const auto realtime8x = render (3.0f, 0.0f, "realtime8x");
    const auto offline8x = render (0.0f, 4.0f, "offline8x");
    const auto none = render (0.0f, 0.0f, "none");
    ASSERT_TRUE (realtime8x.done && offline8x.done && none.done) << describe (offline8x);

    EXPECT_LT (largestDifference (offline8x.audio, realtime8x.audio), 1.0e-5);
    EXPECT_GT (largestDifference (offline8x.audio, none.audio), 1.0e-4);
}

TEST (Ardour, TheMonoPlugInKeepsAStrictMonoTrackAtFullLevel)
{
    ORVANE_REQUIRE_ARDOUR();

    // On a strict mono track the stereo plug-in gets the track's one channel and a
    // silent one, and at width 0 it sums them to half the level. The mono
    // plug-in takes the one channel whole: at width 0 it is as loud as the track
    // bypassed, and the same as at full width.
    Job job;
    job.format = Format::lv2;
    job.monoPlugIn = true;
    job.track = "strict";
    job.session = "mono";
    job.exportName = "bypassed";
    job.bypass = true;
    const auto bypassed = run (job);
    ASSERT_TRUE (bypassed.done) << describe (bypassed);
    ASSERT_EQ (bypassed["found"], "true") << describe (bypassed);
    EXPECT_EQ (bypassed["streams"], "1/1") << "one channel in and out";

    job.bypass = false;
    job.exportName = "full";
    const auto full = run (job);
    job.set = { { orvane::ParamIDs::stWidth, 0.0f } };
    job.exportName = "narrow";
    const auto narrow = run (job);
    ASSERT_TRUE (full.done && narrow.done) << describe (narrow);

    EXPECT_GT (rmsDb (narrow.audio), -30.0) << "silent through the plug-in";
    EXPECT_NEAR (rmsDb (narrow.audio), rmsDb (bypassed.audio), 1.0);
    EXPECT_LT (largestDifference (narrow.audio, full.audio), 1.0e-6) << "width means nothing to one channel";
}

TEST (Ardour, AnAutomationLaneChangesTheExportAsTheSettingDoes)
{
    ORVANE_REQUIRE_ARDOUR();

    // The output trim automated down from 0 dB to -12 dB over the first second,
    // then held: Ardour moves the port along the line block by block. Each
    // quarter second of the ramp is as far below the export at 0 dB as the line's
    // mean there says, and once the ramp and the trim's 20 ms glide are over the
    // export is the export made with the trim set to -12 dB.
    constexpr int rate = 48000;
    const auto trim = hostName (Format::lv2, orvane::ParamIDs::outputGain);

    Job job;
    job.format = Format::lv2;
    job.session = "automation";
    job.exportName = "level";
    const auto level = run (job);
    job.set = { { orvane::ParamIDs::outputGain, -12.0f } };
    job.exportName = "trimmed";
    const auto trimmed = run (job);
    job.set = {};
    job.automate = trim + "=0:0," + juce::String (rate) + ":-12," + juce::String (2 * rate) + ":-12";
    job.exportName = "automated";
    const auto automated = run (job);
    ASSERT_TRUE (level.done && trimmed.done && automated.done) << describe (automated);
    ASSERT_EQ (automated["automated " + trim], "true") << describe (automated);
    ASSERT_EQ (automated.audio.getNumSamples(), level.audio.getNumSamples());

    // rmsDb of a stretch of the export (rmsDb itself skips a first quarter).
    const auto levelOf = [] (const juce::AudioBuffer<float>& b, int from, int to) {
        double sum = 0.0;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);

        return 10.0 * std::log10 (sum / std::max (1, b.getNumChannels() * (to - from)) + 1.0e-30);
    };

    for (int quarter = 0; quarter < 4; ++quarter)
    {
        const auto from = quarter * rate / 4, to = (quarter + 1) * rate / 4;
        const auto expected = -12.0 * (quarter + 0.5) / 4.0; // the line's mean over the quarter, in dB
        EXPECT_NEAR (levelOf (automated.audio, from, to) - levelOf (level.audio, from, to), expected, 0.35) << "quarter " << quarter;
    }

    const auto settled = rate + rate / 20; // the ramp, the glide and a block of the host's
    const auto length = automated.audio.getNumSamples();
    double worst = 0.0;

    for (int c = 0; c < automated.audio.getNumChannels(); ++c)
        for (int i = settled; i < length; ++i)
            worst = std::max (worst, (double) std::abs (automated.audio.getSample (c, i) - trimmed.audio.getSample (c, i)));

    EXPECT_LT (worst, 1.0e-6);
}

TEST (Ardour, ASessionSavedWithTheEarlierLV2BuildLoadsWithItsSettings)
{
    ORVANE_REQUIRE_ARDOUR();

    // tests/daw/sessions/framework-lv2: a session Ardour 7 saved with the LV2 of
    // the builds before the plug-in had control ports (the framework's wrapper),
    // the output trim at -12 dB, width 40 %, HPF 120 Hz, Bloom "Body" and channel
    // 23, all in the plug-in's state and none in ports. Loaded with this build, it
    // sounds as a new session with those settings does; saved and loaded once
    // more, still.
    const auto migrated = sessionFolder ("migrated");
    migrated.deleteRecursively();
    ASSERT_TRUE (juce::File (ORVANE_DAW_SESSIONS).getChildFile ("framework-lv2").copyDirectoryTo (migrated));

    Job fresh;
    fresh.format = Format::lv2;
    fresh.session = "fresh";
    fresh.set = { { orvane::ParamIDs::outputGain, -12.0f }, { orvane::ParamIDs::stWidth, 40.0f }, { orvane::ParamIDs::hpfFreq, 120.0f }, { orvane::ParamIDs::bloomMode, 2.0f }, { orvane::ParamIDs::tmtChannel, 23.0f } };
    fresh.exportName = "fresh";
    const auto expected = run (fresh);
    ASSERT_TRUE (expected.done) << describe (expected);

    fresh.set = {};
    fresh.session = "defaults";
    fresh.exportName = "defaults";
    const auto defaults = run (fresh);
    ASSERT_TRUE (defaults.done) << describe (defaults);

    Job reload;
    reload.format = Format::lv2;
    reload.action = "reload";
    reload.session = "migrated";

    for (const auto* pass : { "first", "second" })
    {
        SCOPED_TRACE (pass);
        reload.exportName = pass;
        const auto loaded = run (reload);
        ASSERT_TRUE (loaded.done) << describe (loaded);
        ASSERT_EQ (loaded.audio.getNumSamples(), expected.audio.getNumSamples()) << describe (loaded);
        EXPECT_LT (largestDifference (loaded.audio, expected.audio), 1.0e-5);
        EXPECT_GT (largestDifference (loaded.audio, defaults.audio), 1.0e-3) << "the settings were lost";
    }
}
