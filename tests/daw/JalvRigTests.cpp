#include <gtest/gtest.h>

#include "daw/JalvRig.h"

#include <cmath>
#include <map>
#include <unistd.h>

// The jalv rig checked on a plug-in that is not ours: Ardour's compressor (a-comp,
// mono and stereo, from Debian's ardour-lv2-plugins), against lv2apply, lilv's
// offline host, running the same plug-in binary on a file. a-comp's output does not
// depend on how a host cuts the audio into blocks (lv2apply calls it once per
// sample, jalv once per JACK period), so the two hosts must agree to the bit: any
// sample lost, repeated, shifted or left unset by the rig shows. When the checks of
// our own plug-in fail and these pass, the fault is not in the rig.
namespace
{
    using namespace orvane::test::jalv;

    constexpr int sampleRate = 48000;
    constexpr int period = 512;
    constexpr double seconds = 2.0;
    const std::string systemPlugins = "/usr/lib/lv2";

    struct Peer
    {
        std::string uri;
        std::vector<std::string> inputs, outputs; // port symbols, one per channel
    };

    // Both take a sidechain input as well, which jalv leaves unconnected (silent)
    // and lv2apply feeds from an extra silent channel of its input file.
    const Peer stereoComp { "urn:ardour:a-comp#stereo", { "in_1", "in_2" }, { "out_1", "out_2" } };
    const Peer monoComp { "urn:ardour:a-comp", { "lv2_audio_in_1" }, { "lv2_audio_out_1" } };

    // Ardour's "PoppySnare" preset for a-comp, as its presets.ttl lists it.
    const char* poppySnareUri = "urn:ardour:a-comp#preset002";
    const std::map<std::string, double> poppySnare { { "att", 10.0 }, { "rel", 10.0 }, { "kn", 1.0 }, { "rat", 5.0 }, { "thr", -18.0 }, { "mak", 6.0 } };

    std::string whyNotRunnable (bool saving)
    {
        if (const auto missing = missingTools (saving); ! missing.empty())
            return "not installed: " + missing;

        if (readText (systemPlugins + "/a-comp.lv2/manifest.ttl").empty())
            return "Ardour's a-comp LV2 plug-in is not installed (Debian's ardour-lv2-plugins)";

        if (! onPath ("lv2apply"))
            return "lv2apply is not installed (Debian's lilv-utils)";

        return {};
    }

    std::vector<std::string> asArguments (const std::map<std::string, double>& controls)
    {
        std::vector<std::string> arguments;

        for (const auto& [symbol, value] : controls)
            arguments.push_back (symbol + "=" + std::to_string (value));

        return arguments;
    }

    /** The plug-in run over the signal by lv2apply, with these control values. The
        signal follows the preroll's silence, as it does in jalv: a-comp glides to a
        new makeup gain, and starts from 0 dB. */
    Channels renderOffline (const Peer& peer, const std::map<std::string, double>& controls, const Channels& signal,
                            const TempFolder& folder)
    {
        const auto preroll = static_cast<size_t> (PassTiming().preroll);
        Channels input;

        for (const auto& channel : signal)
        {
            input.emplace_back (preroll, 0.0f);
            input.back().insert (input.back().end(), channel.begin(), channel.end());
        }

        input.emplace_back (input[0].size(), 0.0f); // the sidechain

        if (! writeWav (folder / "offline-in.wav", input, sampleRate))
            return {};

        std::vector<std::string> argv { "lv2apply", "-i", folder / "offline-in.wav", "-o", folder / "offline-out.wav" };

        for (const auto& [symbol, value] : controls)
            argv.insert (argv.end(), { "-c", symbol, std::to_string (value) });

        argv.push_back (peer.uri);

        if (runProgram (argv, { { "LV2_PATH", systemPlugins } }, folder / "lv2apply.log", 60.0) != 0)
            return {};

        return slice (readWav (folder / "offline-out.wav"), preroll, signal[0].size());
    }

#define ORVANE_REQUIRE_PEER(saving)                           \
 if (const auto why = whyNotRunnable (saving); ! why.empty()) \
  GTEST_SKIP() << why;
}

TEST (JalvRig, MeasuresSlipsAndLevelsOfAKnownFixture)
{
    // The measuring tools the plug-in checks rely on, on a signal whose answers are
    // known: a copy delayed by 7 samples, and one at half the level.
    const auto signal = testSignal (2, sampleRate, 0.5);
    Channels late (signal.size()), half (signal.size());

    for (size_t ch = 0; ch < signal.size(); ++ch)
    {
        late[ch].assign (7, 0.0f);
        late[ch].insert (late[ch].end(), signal[ch].begin(), signal[ch].end() - 7);

        for (const auto s : signal[ch])
            half[ch].push_back (0.5f * s);
    }

    EXPECT_EQ (bestLag (late, signal, 8000, 4096, 64), 7);
    EXPECT_EQ (bestLag (signal, late, 8000, 4096, 64), -7);
    EXPECT_EQ (bestLag (signal, signal, 8000, 4096, 64), 0);

    const auto same = compare (signal, signal);
    EXPECT_EQ (same.differingSamples, 0u);
    EXPECT_LT (same.residualDb, -300.0);

    const auto quieter = compare (half, signal);
    EXPECT_NEAR (quieter.levelDifferenceDb, -6.0206, 1.0e-3);
    EXPECT_NEAR (quieter.residualDb, -6.0206, 1.0e-3);

    // One sample off is far from the -60 dB a plug-in check accepts.
    EXPECT_GT (compare (late, signal).residualDb, -20.0);

    // The channels differ, so a swap shows.
    EXPECT_GT (compare ({ signal[1], signal[0] }, signal).residualDb, -10.0);

    // A float WAV file gives back the very samples written.
    const TempFolder folder ("orvane-jalv-wav");
    ASSERT_TRUE (writeWav (folder / "x.wav", signal, sampleRate));
    EXPECT_EQ (compare (readWav (folder / "x.wav"), signal).differingSamples, 0u);
}

TEST (JalvRig, PlaysThroughAPeerPlugInExactlyAsAnOfflineHostRendersIt)
{
    ORVANE_REQUIRE_PEER (false);

    struct Case
    {
        const char* name;
        const Peer* peer;
        std::map<std::string, double> controls; // passed with -c, or saved
        const char* preset = nullptr;           // applied from the console
        bool saveAndReload = false;             // controls saved by jalv.gtk3, loaded with -l
        bool realTime = false;                  // on the dummy clock instead of freewheeling
    };

    const Case cases[] = {
        { "stereo at its defaults", &stereoComp, {} },
        { "mono with controls from the command line, in real time", &monoComp, { { "thr", -30.0 }, { "rat", 8.0 } }, nullptr, false, true },
        { "stereo with a preset applied from the console", &stereoComp, {}, poppySnareUri },
        { "stereo with a state saved by jalv.gtk3 and loaded into a new jalv", &stereoComp, { { "thr", -24.0 }, { "mak", 4.0 } }, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.saveAndReload && ! missingTools (true).empty())
        {
            std::cout << "note: skipped, not installed: " << missingTools (true) << std::endl;
            continue;
        }

        const TempFolder folder ("orvane-jalv");
        const JackServer server (folder.path(), sampleRate, period);
        ASSERT_TRUE (server.ok()) << server.error();

        const auto expected = c.preset != nullptr ? poppySnare : c.controls;
        JalvOptions options { c.peer->uri, {}, {}, systemPlugins };

        if (c.saveAndReload)
        {
            auto saving = options;
            saving.controls = asArguments (c.controls);
            ASSERT_EQ (saveStateWithJalvGtk (sampleRate, period, saving, folder / "state", folder.path()), "");
            options.stateFolder = folder / "state";
        }
        else
        {
            options.controls = asArguments (c.controls);
        }

        JalvConsole jalv (server, options, folder.path());
        ASSERT_TRUE (jalv.waitUntilReady (20.0)) << jalv.log();
        auto shown = controlValues (jalv.startup());

        if (c.preset != nullptr)
        {
            const auto answer = jalv.applyPreset (c.preset);
            ASSERT_TRUE (answer.has_value()) << jalv.log();
            shown = controlValues (*answer);
        }

        for (const auto& [symbol, value] : expected)
        {
            ASSERT_TRUE (shown.count (symbol)) << symbol << " not shown:\n"
                                               << jalv.log();
            EXPECT_NEAR (shown[symbol], value, 1.0e-4) << symbol;
        }

        const auto signal = testSignal (static_cast<int> (c.peer->inputs.size()), sampleRate, seconds);
        PassTiming timing;
        timing.freewheel = ! c.realTime;
        const auto take = playThrough (server, portNames (jalv.clientName(), c.peer->inputs),
                                       portNames (jalv.clientName(), c.peer->outputs), signal, timing);
        ASSERT_EQ (take.error, "") << jalv.log();

        const auto reference = renderOffline (*c.peer, expected, signal, folder);
        ASSERT_FALSE (reference.empty()) << readText (folder / "lv2apply.log");

        const auto length = signal[0].size();
        const auto heard = slice (take.output, 0, length);
        const auto match = compare (heard, reference);
        EXPECT_EQ (bestLag (heard, reference, length * 3 / 10, 8192, 256), 0);
        EXPECT_EQ (match.differingSamples, 0u) << describe (match);

        // Silence in, silence out: nothing of the signal arrives late.
        EXPECT_LT (rmsDb (slice (take.output, length, take.output[0].size() - length)), -200.0);

        // The settings reached the sound: at its defaults a-comp leaves this signal
        // as it is, with them it does not.
        const auto dry = compare (heard, signal);

        if (expected.empty())
            EXPECT_EQ (dry.differingSamples, 0u) << describe (dry);
        else
            EXPECT_GT (dry.residualDb, -30.0) << describe (dry);
    }
}
