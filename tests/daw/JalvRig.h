#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A test rig around jalv, the reference LV2 host, run the way a user runs it on
// Debian: a private JACK server with the dummy backend, jalv's console version
// loading the plug-in, and a JACK client of our own that plays a known signal into
// the plug-in and records what comes out. Plain C++ and libjack, no framework, so
// that the rig can be checked against other LV2 plug-ins on its own.
namespace orvane::test::jalv
{
    /** Audio as one vector of samples per channel. */
    using Channels = std::vector<std::vector<float>>;

    /** Environment variables set for a child process on top of this process's own. */
    using Environment = std::vector<std::pair<std::string, std::string>>;

    /** A new folder under /tmp, removed with everything in it. */
    class TempFolder
    {
    public:
        explicit TempFolder (const std::string& prefix);
        ~TempFolder();
        TempFolder (const TempFolder&) = delete;
        TempFolder& operator= (const TempFolder&) = delete;

        const std::string& path() const { return folder; }
        std::string operator/ (const std::string& name) const { return folder + "/" + name; }

    private:
        std::string folder;
    };

    /** The text of a file, or an empty string. */
    std::string readText (const std::string& file);

    /** Whether this program is on PATH. */
    bool onPath (const std::string& program);

    /**
        A child process whose standard output and error go to a log file, optionally
        with a socket to its standard input. It is killed when this object goes, and
        also when the test process dies, so a crashed test leaves no server behind.
    */
    class Child
    {
    public:
        Child (const std::vector<std::string>& argv, const Environment& environment, const std::string& logFile,
               bool withInput = false);
        ~Child();
        Child (const Child&) = delete;
        Child& operator= (const Child&) = delete;

        bool started() const { return pid > 0; }
        bool running();

        /** Writes a line to the child's standard input. */
        bool send (const std::string& line);

        /** Waits until the log holds this text at or after position from; returns the
            position just after it, or std::string::npos on time-out or exit. */
        size_t waitFor (const std::string& text, size_t from, double seconds);

        std::string log() const { return readText (logFile); }

        /** Ends the child if it still runs (closing its input, then SIGTERM, then
            SIGKILL after the grace time) and returns its wait status, or -1 when it
            never started. */
        int stop (double graceSeconds = 3.0);

        pid_t processId() const { return pid; }

    private:
        pid_t pid = -1;
        int input = -1;
        std::string logFile;
        bool reaped = false;
        int status = -1;
    };

    /** Runs a program to its end, for at most this long; returns its exit code, or
        nothing when it crashed or had to be killed. Its output goes to the log file. */
    std::optional<int> runProgram (const std::vector<std::string>& argv, const Environment& environment,
                                   const std::string& logFile, double seconds);

    /**
        A JACK server of the test's own: jackd with the dummy backend under a name no
        other running server has, without real-time scheduling, in synchronous mode so that
        every cycle waits for the whole graph. The dummy backend keeps real time (its
        --wait option sets the period, not the speed); a pass may freewheel instead.
    */
    class JackServer
    {
    public:
        JackServer (const std::string& logFolder, int sampleRate, int period);
        ~JackServer();
        JackServer (const JackServer&) = delete;
        JackServer& operator= (const JackServer&) = delete;

        /** True when the server accepts clients. */
        bool ok() const { return up; }
        const std::string& error() const { return problem; }
        const std::string& name() const { return serverName; }
        int sampleRate() const { return rate; }
        int period() const { return frames; }

        /** What a client process needs to find this server and no other. */
        Environment environment() const;

    private:
        std::string serverName, problem;
        int rate = 0, frames = 0;
        bool up = false;
        std::unique_ptr<Child> process;
    };

    /** How jalv is started. */
    struct JalvOptions
    {
        std::string uri;
        std::vector<std::string> controls; // "symbol=value", each passed as -c
        std::string stateFolder;           // passed as -l when not empty
        std::string lv2Path;               // LV2_PATH: folders holding bundles
    };

    /** "symbol = value" lines, as jalv prints controls, by symbol; the last line for a
        symbol counts. */
    std::map<std::string, double> controlValues (const std::string& text);

    /** The console version of jalv on a server, its commands sent to its standard input. */
    class JalvConsole
    {
    public:
        JalvConsole (const JackServer& server, const JalvOptions& options, const std::string& logFolder);

        /** Waits until jalv runs the plug-in and shows its prompt; false on time-out
            or exit (the log says why). */
        bool waitUntilReady (double seconds);

        /** What jalv printed before its first prompt: among it the control values it
            started the plug-in with. */
        const std::string& startup() const { return startupText; }

        /** Sends a console command ("preset URI", "symbol = value", "monitors", ...)
            and returns what jalv answered up to its next prompt, or nothing on
            time-out or exit. */
        std::optional<std::string> command (const std::string& line, double seconds = 10.0);

        /** Applies a preset from the console and returns jalv's answer: the control
            values after it. jalv 1.6.6 finds a preset only after its "presets"
            command has loaded the list, and answers a preset it did not find as one
            it applied, with the controls unchanged: only the values tell. */
        std::optional<std::string> applyPreset (const std::string& uri);

        /** An output control's value as jalv last saw it (it runs with -p, which
            keeps them current), such as the plug-in's reported latency. */
        std::optional<double> monitor (const std::string& symbol);

        /** The JACK client name, which prefixes its ports: "<name>:<port symbol>". */
        const std::string& clientName() const { return name; }

        std::string log() const { return child.log(); }
        int stop() { return child.stop(); }

    private:
        std::string name, startupText;
        Child child;
    };

    /** What came out of the plug-in for one pass of a signal. */
    struct Take
    {
        /** From the cycle the signal's first sample went in on, for the signal's
            length plus the tail. */
        Channels output;

        /** The latency JACK reports at our recorder's inputs. jalv 1.6.6 sets the
            plug-in's latency on the wrong side of itself (its inputs' capture and its
            outputs' playback latency), so this stays 0 whatever the plug-in reports;
            JalvConsole::monitor ("latency") has the plug-in's own figure. */
        uint32_t jackLatency = 0;

        /** Empty when the pass was complete: every cycle ran and nothing overflowed. */
        std::string error;
    };

    /** Timing of one pass, in samples. */
    struct PassTiming
    {
        int preroll = 24000; // silence before the signal, so that smoothed settings have settled
        int tail = 4096;     // recorded after the signal, for the plug-in's latency and decay
        double timeoutSeconds = 60.0;

        // JACK's freewheel mode, as a host's export uses it: the server runs cycle
        // after cycle as fast as the graph allows instead of on the dummy clock.
        // jalv 1.6.6 does not tell the plug-in (it has no lv2:freeWheeling port
        // support), so the plug-in renders as in real time, only sooner.
        bool freewheel = true;
    };

    /**
        Plays the signal into these plug-in input ports (one per channel) and records
        these output ports. The player and the recorder are two JACK clients of this
        process, so the graph runs player, plug-in, recorder within each cycle and
        nothing but the plug-in delays the signal. Both clients see the server's frame
        clock, which lines the recording up with the signal exactly. The signal starts
        on a cycle boundary, after at least the preroll.
    */
    Take playThrough (const JackServer& server, const std::vector<std::string>& pluginInputs,
                      const std::vector<std::string>& pluginOutputs, const Channels& signal, const PassTiming& timing = {});

    /** Full JACK port names: "<client>:<symbol>" for each port symbol. */
    std::vector<std::string> portNames (const std::string& client, const std::vector<std::string>& symbols);

    /** The JACK ports of a client, by full name. */
    std::vector<std::string> portsOf (const JackServer& server, const std::string& client);

    /**
        Saves the plug-in's state the one way jalv 1.6.6 can: its GTK version's
        File > Save, a folder chooser, driven with xdotool on a private X server
        (Xvfb). The console version has no save command, and 1.6.6 dropped the JACK
        session support that saved on a signal from the session manager.

        jalv.gtk3 runs on a JACK server of its own at this rate and period, so that a
        saver that has to be killed cannot stall the server the audio runs on.
        Returns an empty string when the folder holds the saved state, else what
        went wrong.
    */
    std::string saveStateWithJalvGtk (int sampleRate, int period, const JalvOptions& options, const std::string& folder,
                                      const std::string& logFolder);

    /** What is missing for the rig to run (jalv, jackd, ...), or an empty string. */
    std::string missingTools (bool forSaving);

    //==============================================================================
    /** A deterministic test signal: tones, a sweep and noise under a level envelope
        with quiet, loud and middle parts, each channel different. */
    Channels testSignal (int numChannels, int sampleRate, double seconds);

    /** These samples of every channel, as a copy. */
    Channels slice (const Channels& audio, size_t start, size_t length);

    /** Root mean square level in dBFS over all channels. */
    double rmsDb (const Channels& audio);

    /** How closely one take matches a reference of the same shape. */
    struct Match
    {
        bool sameShape = false;
        size_t differingSamples = 0;
        double largestDifference = 0.0;
        double levelDifferenceDb = 0.0; // take minus reference
        double residualDb = 0.0;        // energy of the difference relative to the reference's
    };

    Match compare (const Channels& take, const Channels& reference);

    /** The lag, within +-maxLag samples, at which the take correlates best with the
        reference (positive: the take is late), over the reference's first window
        samples from start. */
    int bestLag (const Channels& take, const Channels& reference, size_t start, size_t window, int maxLag);

    /** One line for a failure message. */
    std::string describe (const Match& m);

    /** 32-bit float WAV files, for hosts that work on files. */
    bool writeWav (const std::string& file, const Channels& audio, int sampleRate);
    Channels readWav (const std::string& file);
}
