/*
 * Drives LV2 plug-ins under jalv for tests: it starts a private jackd on the dummy driver, runs
 * jalv as a child process that takes commands through a socket, and plays a test signal through
 * the plug-in's JACK ports with a player client and a recorder client. Child is the shared process
 * wrapper. It forks, sends all output to a log file that callers poll for text, and stops the
 * process with SIGTERM and then SIGKILL. A pass keeps one Pass record shared by the test thread
 * and the two process callbacks, with atomics marking when recording starts, when the signal is
 * scheduled and when the take is complete. Saving state uses jalv.gtk3 on a private Xvfb display
 * driven by xdotool, and further helpers build a test signal, compare takes, find lags and read
 * and write float WAV files.
 */
#include "daw/JalvRig.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, copied into every child before overrides are applied.
extern char** environ;

namespace orvane::test::jalv
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        Clock::time_point after (double seconds)
        {
            // Turns a duration into a steady-clock deadline, cut to whole microseconds; 0.5 gives
            // now plus 500000 µs.
            return Clock::now() + std::chrono::microseconds (static_cast<long long> (seconds * 1.0e6));
        }

        // Blocking sleep used by every polling loop in this file.
        void pause (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

        // libjack reports every failed attempt to reach a server that is still starting
        // on standard error; the rig reports its own failures.
        void quiet (const char*) {}

        void silenceJack()
        {
            // A function-local static runs the setup once per process, so every openClient call
            // can ask for it; the language makes that first run thread-safe.
            static const bool once = [] {
                jack_set_error_function (quiet);
                jack_set_info_function (quiet);
                return true;
            }();
            (void) once;
        }

        // Connects to the named server and never starts one (JackNoStartServer). It fails instead
        // of renaming when the client name is taken (JackUseExactName). Any failure gives nullptr,
        // and the status is not passed on.
        jack_client_t* openClient (const std::string& server, const std::string& name)
        {
            silenceJack();
            jack_status_t status {};
            return jack_client_open (name.c_str(), static_cast<jack_options_t> (JackNoStartServer | JackServerName | JackUseExactName),
                                     &status, server.c_str());
        }

        // nftw callback. The destructor's FTW_DEPTH hands files over before their folder, so
        // remove works on each entry in turn; a nonzero return stops the walk.
        int removeEntry (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); }

        /** Runs a short-lived tool and returns what it printed, or an empty string
            when it failed or did not finish in time. */
        std::string runTool (const std::vector<std::string>& argv, const Environment& environment, const std::string& logFile,
                             double seconds)
        {
            // runProgram writes both stdout and stderr into logFile, so the text of a successful
            // run includes anything it printed as errors.
            const auto status = runProgram (argv, environment, logFile, seconds);
            return status == 0 ? readText (logFile) : std::string();
        }

        // Text before the first newline, or the whole text when there is none: find gives npos and
        // substr then takes everything.
        std::string firstLine (const std::string& text) { return text.substr (0, text.find ('\n')); }

    }

    //==============================================================================
    TempFolder::TempFolder (const std::string& prefix)
    {
        // mkdtemp replaces the six X's in place, so the pattern string itself becomes the path of
        // the created folder.
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";

        // On failure folder stays empty, and the destructor then removes nothing.
        if (mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    TempFolder::~TempFolder()
    {
        // FTW_PHYS keeps the walk from following symbolic links out of the folder; 16 is the most
        // descriptors nftw may hold open at once.
        if (! folder.empty())
            nftw (folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Returns the file's bytes unchanged. A missing or empty file gives an empty string, which the
    // callers here read as nothing written yet.
    std::string readText (const std::string& file)
    {
        std::ifstream in (file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Tries each PATH entry for an executable file of that name, like a shell lookup. Empty
    // entries are skipped rather than taken as the current folder, and an unset PATH means
    // /usr/bin and /bin.
    bool onPath (const std::string& program)
    {
        const char* path = std::getenv ("PATH");
        std::stringstream folders (path != nullptr ? path : "/usr/bin:/bin");

        for (std::string folder; std::getline (folders, folder, ':');)
            if (! folder.empty() && access ((folder + "/" + program).c_str(), X_OK) == 0)
                return true;

        return false;
    }

    //==============================================================================
    Child::Child (const std::vector<std::string>& argv, const Environment& environment, const std::string& log, bool withInput)
        : logFile (log)
    {
        // A socket rather than a pipe carries the commands: writing to it after the
        // child has gone fails with an error instead of raising SIGPIPE in the test.
        int sockets[2] = { -1, -1 };

        // Without input the sockets stay at -1. If the socket pair cannot be made, the constructor
        // returns before any fork, so no process exists.
        if (withInput && socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return;

        // Everything the child needs is built before the fork: after it, only
        // async-signal-safe calls are allowed.
        std::vector<std::string> variables;

        // Keeps each inherited variable whose key the given Environment does not set, then appends
        // the overrides. An inherited LV2_PATH is dropped and the one given is used. The check is
        // a linear search per variable.
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto key = entry.substr (0, entry.find ('='));
            const auto overridden = std::any_of (environment.begin(), environment.end(), [&] (const auto& kv) { return kv.first == key; });

            if (! overridden)
                variables.push_back (entry);
        }

        for (const auto& [key, value] : environment)
            variables.push_back (key + "=" + value);

        // envp and args point into variables and argCopies. Those must stay alive until execvpe,
        // and they do, because both live in this frame, which the child keeps until exec.
        std::vector<char*> envp, args;

        for (auto& v : variables)
            envp.push_back (v.data());

        envp.push_back (nullptr);
        std::vector<std::string> argCopies (argv);

        for (auto& a : argCopies)
            args.push_back (a.data());

        args.push_back (nullptr);

        // Taken before the fork so the child can tell whether the parent died before
        // PR_SET_PDEATHSIG took effect.
        const auto parent = getpid();
        // Caps the descriptor-closing loop below at 4096, however high the limit is.
        const auto maxFd = static_cast<int> (std::min (sysconf (_SC_OPEN_MAX), 4096L));
        pid = fork();

        if (pid == 0)
        {
            // The child must not outlive a test that crashed, nor hold the test's
            // output open: ctest waits for that to close.
            prctl (PR_SET_PDEATHSIG, SIGKILL);

            // If the parent had already gone between fork and prctl, the death signal would never
            // come, so the child gives up at once with 127.
            if (getppid() != parent)
                _exit (127);

            // Puts the child in a process group of its own, apart from the test's.
            setpgid (0, 0);
            // Truncated at each start, so the log holds only this run's output, stdout and stderr
            // together.
            const auto out = open (logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // With input the child's stdin is the far end of the socket pair. Otherwise it is
            // /dev/null, where a program that reads stdin sees end of file at once.
            const auto in = withInput ? sockets[1] : open ("/dev/null", O_RDONLY);
            dup2 (in, STDIN_FILENO);
            dup2 (out, STDOUT_FILENO);
            dup2 (out, STDERR_FILENO);

            // Closes every inherited descriptor above stderr: the originals that dup2 copied and
            // anything the test process had open, such as its own output.
            for (int fd = 3; fd < maxFd; ++fd)
                close (fd);

            // Returns only when exec fails; 127 then marks the failure, as shells use it.
            execvpe (args[0], args.data(), envp.data());
            _exit (127);
        }

        if (withInput)
        {
            // The parent keeps only its own end. When fork failed that end is closed as well, and
            // input is not set.
            close (sockets[1]);

            if (pid > 0)
                input = sockets[0];
            else
                close (sockets[0]);
        }
    }

    Child::~Child() { stop(); }

    // Polls without blocking. Once waitpid has reaped the child, status holds its wait status and
    // reaped stays true, so no later call waits on a pid that may have been reused.
    bool Child::running()
    {
        if (pid <= 0 || reaped)
            return false;

        if (waitpid (pid, &status, WNOHANG) == pid)
            reaped = true;

        return ! reaped;
    }

    // Sends one line ending in a newline. MSG_NOSIGNAL makes a gone peer fail with EPIPE instead
    // of a signal. A short write counts as failure and is not retried.
    bool Child::send (const std::string& line)
    {
        if (input < 0)
            return false;

        const auto text = line + "\n";
        return ::send (input, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (text.size());
    }

    // Returns the offset just past the first match at or after from, so searches can be chained: a
    // "> " found at 120 gives 122. It gives npos once the deadline passes, or once the process has
    // exited and the text is not in the log. Polls every 5 ms.
    size_t Child::waitFor (const std::string& text, size_t from, double seconds)
    {
        const auto deadline = after (seconds);

        for (;;)
        {
            // The process is checked before the log is read, so that text written
            // just before it exited is still found.
            const auto alive = running();
            const auto found = log().find (text, from);

            if (found != std::string::npos)
                return found + text.size();

            if (! alive || Clock::now() >= deadline)
                return std::string::npos;

            pause (5);
        }
    }

    // Closing the command socket first lets a program that reads its input see end of file.
    // Returns the wait status, or -1 when no process was started. A child reaped earlier returns
    // the status it had then.
    int Child::stop (double graceSeconds)
    {
        if (input >= 0)
        {
            close (input);
            input = -1;
        }

        if (pid <= 0)
            return -1;

        if (running())
        {
            // SIGTERM first, then up to graceSeconds for the process to exit on its own.
            kill (pid, SIGTERM);
            const auto deadline = after (graceSeconds);

            while (running() && Clock::now() < deadline)
                pause (5);

            if (! reaped)
            {
                // Still alive after the grace period: SIGKILL, then a blocking wait that collects
                // its status.
                kill (pid, SIGKILL);

                if (waitpid (pid, &status, 0) == pid)
                    reaped = true;
            }
        }

        return status;
    }

    // Gives the exit code only when the program ended by itself within the time with a normal
    // exit. A timeout or a death by signal gives nullopt.
    std::optional<int> runProgram (const std::vector<std::string>& argv, const Environment& environment,
                                   const std::string& logFile, double seconds)
    {
        Child program (argv, environment, logFile);
        const auto deadline = after (seconds);

        while (program.running() && Clock::now() < deadline)
            pause (10);

        // Read before stop, because stop ends a running program and running() would turn false
        // either way.
        const auto finished = ! program.running();
        // For a finished program this only returns the status already collected; a program still
        // running is terminated with half a second of grace.
        const auto status = program.stop (0.5);

        if (! finished || ! WIFEXITED (status))
            return std::nullopt;

        return WEXITSTATUS (status);
    }

    //==============================================================================
    JackServer::JackServer (const std::string& logFolder, int sampleRate, int period) : rate (sampleRate), frames (period)
    {
        // The name comes from a small pool, tried in turn. JACK keeps its servers in a
        // registry of eight places, and a server that had to be killed keeps its place
        // until a server of the same name starts: names made unique per run would
        // fill the registry for good after a few killed runs, while a pooled name
        // takes its place back.
        constexpr int poolSize = 4;

        // Tries the pool names in order and stops at the first server that comes up.
        for (int slot = 0; slot < poolSize && ! up; ++slot)
        {
            // Slot 2, for example, gives the name orvane-jalv-2.
            serverName = "orvane-jalv-" + std::to_string (slot);

            // A live server of this name belongs to another test: a probe would
            // find it rather than ours.
            if (auto* other = openClient (serverName, "probe"))
            {
                jack_client_close (other);
                // This message remains only if no later slot gets further; any later failure
                // replaces it.
                problem = "every server name of the pool is in use";
                continue;
            }

            // In synchronous mode the server waits up to ten client time-outs for a
            // client that has died without closing (a crashed plug-in), and nothing
            // runs meanwhile: JACK's default half second keeps that to five seconds,
            // still far beyond any cycle of a working plug-in.
            const std::vector<std::string> argv { "jackd", "--no-realtime", "--sync", "--timeout", "500", "--name", serverName,
                                                  "-d", "dummy", "--rate", std::to_string (sampleRate), "--period", std::to_string (period),
                                                  "--capture", "0", "--playback", "0" };
            // Each pool name gets its own log. Replacing process on a later slot destroys the
            // earlier Child, and its destructor stops that jackd.
            process = std::make_unique<Child> (argv, Environment(), logFolder + "/jackd-" + serverName + ".log");

            // A failed start ends the search, since no other name would change it.
            if (! process->started())
            {
                problem = "jackd could not be started";
                return;
            }

            // jackd gets 20 s to accept a first client.
            const auto deadline = after (20.0);

            while (Clock::now() < deadline && process->running() && ! up)
            {
                if (auto* probe = openClient (serverName, "probe"))
                {
                    const auto actualRate = static_cast<int> (jack_get_sample_rate (probe));
                    const auto actualPeriod = static_cast<int> (jack_get_buffer_size (probe));
                    jack_client_close (probe);

                    // The server took the client but runs at other settings; that ends the search
                    // with no retry.
                    if (actualRate != sampleRate || actualPeriod != period)
                    {
                        problem = "jackd runs at " + std::to_string (actualRate) + " Hz with " + std::to_string (actualPeriod)
                                  + " frames, not as asked";
                        return;
                    }

                    // A probe that got in is not enough: the server must still be running after
                    // it.
                    up = process->running();
                }
                else
                {
                    pause (20);
                }
            }

            if (up)
                return;

            const auto log = process->log();
            // The problem keeps jackd's whole log for the caller to report.
            problem = "jackd did not accept clients:\n" + log;

            // Another test's server started under this name meanwhile: the next one.
            if (log.find ("server already active") == std::string::npos)
                return;
        }
    }

    JackServer::~JackServer()
    {
        // No server was started, for example when every pool name was in use, so nothing needs
        // stopping or cleaning.
        if (process == nullptr)
            return;

        // Long enough for a server stalled by a client that died to end cleanly and
        // give its registry place back.
        process->stop (10.0);

        // A server that had to be killed leaves its semaphores and its socket in
        // /dev/shm; their names hold the server's, which no other server has.
        if (auto* folder = opendir ("/dev/shm"))
        {
            // Walks every entry of /dev/shm and removes those tied to this server's name.
            while (auto* entry = readdir (folder))
            {
                const std::string file (entry->d_name);

                // Removes entries whose name starts with "jack_<server>_" or contains
                // "_<server>_". For orvane-jalv-1 that means anything beginning
                // jack_orvane-jalv-1_ or holding _orvane-jalv-1_.
                if (file.rfind ("jack_" + serverName + "_", 0) == 0 || file.find ("_" + serverName + "_") != std::string::npos)
                    ::unlink (("/dev/shm/" + file).c_str());
            }

            closedir (folder);
        }
    }

    Environment JackServer::environment() const
    {
        // For a child that must reach this server: the default-server variable picks it by name,
        // and JACK_NO_START_SERVER keeps libjack from starting a server of its own.
        return { { "JACK_DEFAULT_SERVER", serverName }, { "JACK_NO_START_SERVER", "1" } };
    }

    //==============================================================================
    namespace
    {
        // Adds LV2_PATH even when options.lv2Path is empty. Child drops the inherited value of any
        // key set here, so the empty one is used.
        Environment jalvEnvironment (const JackServer& server, const JalvOptions& options)
        {
            auto environment = server.environment();
            environment.emplace_back ("LV2_PATH", options.lv2Path);
            return environment;
        }

        // Each control becomes a -c argument followed by its text; a state folder, if any, is
        // passed with -l.
        void addControls (std::vector<std::string>& argv, const JalvOptions& options)
        {
            for (const auto& control : options.controls)
            {
                argv.push_back ("-c");
                argv.push_back (control);
            }

            if (! options.stateFolder.empty())
            {
                argv.push_back ("-l");
                argv.push_back (options.stateFolder);
            }
        }

        // The plug-in URI goes last, after every option, including those that addControls adds.
        std::vector<std::string> consoleArguments (const std::string& name, const JalvOptions& options)
        {
            // stdbuf: jalv writes its answers with stdio, which holds them back when
            // the output is a file rather than a terminal.
            // -p keeps the output controls (the reported latency among them) current
            // for the monitors command.
            std::vector<std::string> argv { "stdbuf", "-o0", "-e0", "jalv", "-p", "-n", name, "-x" };
            addControls (argv, options);
            argv.push_back (options.uri);
            return argv;
        }
    }

    // Picks "symbol = number" pairs out of jalv's answers. The line "> > gain = -6.000000" gives
    // gain → -6. Lines whose symbol holds a space, or whose value does not start with a number,
    // are skipped. A repeated symbol keeps its last value.
    std::map<std::string, double> controlValues (const std::string& text)
    {
        std::map<std::string, double> values;
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
        {
            // Answers follow the prompt on the same line.
            while (line.rfind ("> ", 0) == 0)
                line.erase (0, 2);

            const auto equals = line.find (" = ");

            if (equals == std::string::npos || equals == 0)
                continue;

            auto symbol = line.substr (0, equals);
            // Trims the spaces before " = " so the symbol can be used as a key.
            symbol.erase (symbol.find_last_not_of (' ') + 1);
            char* end = nullptr;
            const auto number = line.substr (equals + 3);
            // strtod skips leading blanks and stops at the first character it cannot use, so a
            // value with text after it still parses; end equal to the start means no number.
            const auto value = std::strtod (number.c_str(), &end);

            if (end != number.c_str() && symbol.find (' ') == std::string::npos)
                values[symbol] = value;
        }

        return values;
    }

    // The JACK client is always named "plugin", so its ports are "plugin:<symbol>", as portNames
    // builds them. The child's arguments use name, which therefore must be initialised first, that
    // is, declared before child in the class.
    JalvConsole::JalvConsole (const JackServer& server, const JalvOptions& options, const std::string& logFolder)
        : name ("plugin"),
          child (consoleArguments (name, options), jalvEnvironment (server, options), logFolder + "/jalv-" + server.name() + ".log",
                 true)
    {
    }

    // Waits for the first "> " from the start of the log; startupText keeps everything up to and
    // including that prompt.
    bool JalvConsole::waitUntilReady (double seconds)
    {
        // jalv shows its prompt once the plug-in is instantiated, its settings from
        // the command line or the state folder applied, and its JACK client running.
        const auto end = child.waitFor ("> ", 0, seconds);

        if (end == std::string::npos)
            return false;

        startupText = child.log().substr (0, end);
        return true;
    }

    // Returns the text from the previous prompt through the end of the next one, so the new "> "
    // is included. Gives nullopt if the send failed or no prompt came in time. The start is taken
    // before sending, so a fast answer cannot come before it.
    std::optional<std::string> JalvConsole::command (const std::string& line, double seconds)
    {
        // The previous prompt is in the log already (waitUntilReady or the last
        // command waited for it), so the next one ends this command's answer.
        const auto start = child.log().size();

        if (! child.send (line))
            return std::nullopt;

        const auto end = child.waitFor ("> ", start, seconds);

        if (end == std::string::npos)
            return std::nullopt;

        return child.log().substr (start, end - start);
    }

    // Runs presets first. If it fails the preset is never applied, and its answer is thrown away:
    // only the second command's text is returned.
    std::optional<std::string> JalvConsole::applyPreset (const std::string& uri)
    {
        if (! command ("presets"))
            return std::nullopt;

        return command ("preset " + uri);
    }

    // At 30 updates a second each update takes about 33 ms, so 70 ms covers two. Gives nullopt
    // when the command fails or the answer has no such symbol.
    std::optional<double> JalvConsole::monitor (const std::string& symbol)
    {
        // jalv takes in the plug-in's output controls 30 times a second; two of its
        // updates after a pass, the values are the plug-in's last.
        pause (70);
        const auto answer = command ("monitors");

        if (! answer)
            return std::nullopt;

        const auto values = controlValues (*answer);
        const auto it = values.find (symbol);
        return it == values.end() ? std::nullopt : std::optional<double> (it->second);
    }

    //==============================================================================
    namespace
    {
        /** Shared by the player's and the recorder's process callbacks and the test
            thread. Everything is allocated before the clients are activated. */
        struct Pass
        {
            // Borrowed from playThrough's caller and read by the player callback for the whole
            // pass.
            const Channels* signal = nullptr;
            size_t length = 0;
            // Frame counts. preroll is the least silence before the signal, and tail is the time
            // recorded after it ends.
            jack_nframes_t preroll = 0, tail = 0;

            jack_client_t* player = nullptr;
            jack_client_t* recorder = nullptr;
            // One player output per signal channel and one recorder input per plug-in output, in
            // that order.
            std::vector<jack_port_t*> outputs, inputs;

            // Set by the test thread.
            std::atomic<bool> recording { false }, armed { false };

            // Player: the frame the signal starts at, once armed.
            bool playerRan = false;
            // Frame time of the player's previous cycle, compared with the current one to find
            // skipped cycles.
            jack_nframes_t playerLast = 0;
            // Frame time at which sample 0 of the signal plays. The player writes it before
            // releasing scheduled, so any thread that has seen scheduled true can read it.
            jack_nframes_t signalStart = 0;
            // Set once by the player and never cleared during a pass.
            std::atomic<bool> scheduled { false };
            // Counts player cycles whose frame time did not follow the previous cycle by exactly
            // one period.
            std::atomic<int> playerGaps { 0 };

            // Recorder: what it heard, from its first frame on.
            Channels heard;
            // Only the recorder callback touches these; the test thread reads firstFrame after it
            // has seen finished.
            bool recorderRan = false;
            jack_nframes_t firstFrame = 0, recorderLast = 0;
            // overflow means a cycle would have written past the end of heard; that also ends the
            // recording.
            std::atomic<bool> recorderStarted { false }, finished { false }, overflow { false };
            std::atomic<int> recorderGaps { 0 };
        };

        // Frames from a to b on the server's wrapping frame clock.
        int64_t framesBetween (jack_nframes_t a, jack_nframes_t b) { return static_cast<int32_t> (b - a); }

        // Player callback. It schedules the signal on the first cycle after arming and then writes
        // each output port from its signal channel, or silence outside the signal.
        int playerProcess (jack_nframes_t n, void* arg)
        {
            auto& p = *static_cast<Pass*> (arg);
            // Frame time of the start of this cycle on the server's clock.
            const auto now = jack_last_frame_time (p.player);

            // A cycle that does not start n frames after the last one counts as a gap.
            if (p.playerRan && now != p.playerLast + n)
                ++p.playerGaps;

            p.playerRan = true;
            p.playerLast = now;

            // Schedules only once: on the first cycle that sees armed while nothing is scheduled
            // yet.
            if (! p.scheduled.load (std::memory_order_relaxed) && p.armed.load (std::memory_order_acquire))
            {
                // Whole cycles of preroll, so that the signal starts on a cycle
                // boundary: a reference that processes blocks of the period from
                // the signal's start then cuts its blocks where the plug-in did.
                const auto cycles = (p.preroll + n - 1) / n;
                // Preroll rounded up to whole cycles, at least one. With preroll 1000 and n 256,
                // cycles is (1000+255)/256 = 4, so the signal starts 1024 frames after this cycle.
                // Preroll 0 still waits one cycle.
                p.signalStart = now + std::max<jack_nframes_t> (cycles, 1) * n;
                p.scheduled.store (true, std::memory_order_release);
            }

            const auto scheduled = p.scheduled.load (std::memory_order_relaxed);

            for (size_t ch = 0; ch < p.outputs.size(); ++ch)
            {
                auto* out = static_cast<float*> (jack_port_get_buffer (p.outputs[ch], n));
                const auto& source = (*p.signal)[ch];

                for (jack_nframes_t i = 0; i < n; ++i)
                {
                    // Frames since the signal start, as a signed difference that survives the
                    // 32-bit clock wrapping: a start of 4294967290 and a now of 6 give 12. Frames
                    // before the start give a negative index.
                    const auto index = scheduled ? framesBetween (p.signalStart, now + i) : -1;
                    // Silence before the start and after length frames.
                    out[i] = index >= 0 && index < static_cast<int64_t> (p.length) ? source[static_cast<size_t> (index)] : 0.0f;
                }
            }

            return 0;
        }

        // Recorder callback. It copies each cycle's input into heard at that cycle's offset from
        // the first recorded frame, and sets finished once the signal and its tail are covered.
        int recorderProcess (jack_nframes_t n, void* arg)
        {
            auto& p = *static_cast<Pass*> (arg);
            const auto now = jack_last_frame_time (p.recorder);

            // Before recording starts, and after finished, cycles are ignored and heard is left
            // unchanged.
            if (! p.recording.load (std::memory_order_acquire) || p.finished.load (std::memory_order_relaxed))
                return 0;

            if (! p.recorderRan)
            {
                // The first recorded cycle becomes offset 0 of heard; recorderStarted tells the
                // test thread it may arm the player.
                p.recorderRan = true;
                p.firstFrame = now;
                p.recorderStarted.store (true, std::memory_order_release);
            }
            else if (now != p.recorderLast + n)
            {
                // Gaps are counted here, and the skipped frames stay zero in heard.
                ++p.recorderGaps;
            }

            p.recorderLast = now;
            // Offset of this cycle in heard. With firstFrame 1000 and now 1512 it is 512.
            const auto position = static_cast<size_t> (framesBetween (p.firstFrame, now));

            // Checked on the first channel only; every channel of heard has the same size.
            if (position + n > p.heard[0].size())
            {
                // Stops the pass rather than writing past the buffer.
                p.overflow = true;
                p.finished = true;
                return 0;
            }

            for (size_t ch = 0; ch < p.inputs.size(); ++ch)
            {
                const auto* in = static_cast<const float*> (jack_port_get_buffer (p.inputs[ch], n));
                std::copy (in, in + n, p.heard[ch].begin() + static_cast<std::ptrdiff_t> (position));
            }

            // The player runs before the recorder in every cycle, so its schedule is
            // already known here.
            if (p.scheduled.load (std::memory_order_acquire))
            {
                // Offset in heard where signal plus tail ends. With firstFrame 1000, signalStart
                // 3048, length 48000 and tail 2000, that is 2048 + 50000 = 52048, and the pass
                // finishes on the first cycle that reaches it.
                const auto end = framesBetween (p.firstFrame, p.signalStart) + static_cast<int64_t> (p.length + p.tail);

                if (static_cast<int64_t> (position + n) >= end)
                    p.finished.store (true, std::memory_order_release);
            }

            return 0;
        }

        std::string connectAll (jack_client_t* client, const std::vector<std::pair<std::string, std::string>>& connections)
        {
            // Connects the pairs in order and stops at the first failure. EEXIST, an existing
            // connection, counts as success. An empty string means every connection is in place.
            for (const auto& [from, to] : connections)
                if (const auto result = jack_connect (client, from.c_str(), to.c_str()); result != 0 && result != EEXIST)
                    return "could not connect " + from + " to " + to;

            return {};
        }
    }

    Take playThrough (const JackServer& server, const std::vector<std::string>& pluginInputs,
                      const std::vector<std::string>& pluginOutputs, const Channels& signal, const PassTiming& timing)
    {
        // Returns either an error message or, in output, length plus tail frames per plug-in
        // output, starting at the frame where the signal began.
        Take take;

        if (signal.size() != pluginInputs.size() || signal.empty() || pluginOutputs.empty())
        {
            take.error = "one signal channel per plug-in input, and at least one output";
            return take;
        }

        Pass p;
        p.signal = &signal;
        // The signal length is taken from the first channel.
        p.length = signal[0].size();
        p.preroll = static_cast<jack_nframes_t> (timing.preroll);
        p.tail = static_cast<jack_nframes_t> (timing.tail);

        // Room for the preroll, the signal and the tail, and for the cycles that pass
        // while the test thread arms the player.
        const auto period = static_cast<size_t> (server.period());
        // With length 48000, tail 4800, preroll 1024, period 256 and rate 48000, capacity is 48000
        // + 4800 + 1024 + 1024 + 192000 = 246848 frames. The four seconds at the sample rate cover
        // the wait while arming.
        const auto capacity = p.length + p.tail + p.preroll + 4 * period + static_cast<size_t> (server.sampleRate()) * 4;
        p.heard.assign (pluginOutputs.size(), std::vector<float> (capacity, 0.0f));

        p.player = openClient (server.name(), "player");
        p.recorder = openClient (server.name(), "recorder");

        // Deactivates and closes whichever clients opened; each failure path after this point
        // calls it, and so does the normal end.
        const auto close = [&p] {
            for (auto* c : { p.player, p.recorder })
                if (c != nullptr)
                {
                    jack_deactivate (c);
                    jack_client_close (c);
                }
        };

        if (p.player == nullptr || p.recorder == nullptr)
        {
            close();
            take.error = "could not open the player and recorder clients";
            return take;
        }

        std::vector<std::pair<std::string, std::string>> toPlugin, fromPlugin;

        for (size_t ch = 0; ch < pluginInputs.size(); ++ch)
        {
            // Player ports are out_1, out_2 and so on, each connected to the plug-in input of the
            // same index.
            p.outputs.push_back (jack_port_register (p.player, ("out_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                     JackPortIsOutput, 0));
            // jack_port_name gives the full "player:out_N" name that jack_connect needs.
            toPlugin.emplace_back (jack_port_name (p.outputs.back()), pluginInputs[ch]);
        }

        for (size_t ch = 0; ch < pluginOutputs.size(); ++ch)
        {
            p.inputs.push_back (jack_port_register (p.recorder, ("in_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsInput, 0));
            fromPlugin.emplace_back (pluginOutputs[ch], jack_port_name (p.inputs.back()));
        }

        // Callbacks are set before activation, since JACK takes them only on an inactive client.
        jack_set_process_callback (p.player, playerProcess, &p);
        jack_set_process_callback (p.recorder, recorderProcess, &p);

        // Each step runs only if the one before it worked, and the first error is kept.
        if (jack_activate (p.player) != 0 || jack_activate (p.recorder) != 0)
            take.error = "could not activate the player and recorder";
        else if (auto error = connectAll (p.player, toPlugin); ! error.empty())
            take.error = error;
        else if (error = connectAll (p.recorder, fromPlugin); ! error.empty())
            take.error = error;

        if (! take.error.empty())
        {
            close();
            return take;
        }

        // One deadline covers both waiting for the recorder to start and waiting for the pass to
        // end.
        const auto deadline = after (timing.timeoutSeconds);
        // Recording starts before arming, so the recorder's first frame comes before the signal
        // can be scheduled and the signal start is never a negative offset.
        p.recording = true;

        while (! p.recorderStarted.load (std::memory_order_acquire) && Clock::now() < deadline)
            pause (1);

        // Armed even when the deadline ran out; the next wait then ends at once and reports the
        // timeout.
        p.armed.store (true, std::memory_order_release);

        // Freewheel runs cycles as fast as the server can rather than in real time. A refusal is
        // recorded, but the pass still runs, and the error is reported after cleanup.
        if (timing.freewheel && jack_set_freewheel (p.player, 1) != 0)
            take.error = "JACK did not freewheel";

        while (! p.finished.load (std::memory_order_acquire) && Clock::now() < deadline)
            pause (timing.freewheel ? 1 : 5);

        if (timing.freewheel)
            jack_set_freewheel (p.player, 0);

        // The capture latency JACK reports for the recorder's first input is read while the
        // clients are still open.
        jack_latency_range_t range {};
        jack_port_get_latency_range (p.inputs[0], JackCaptureLatency, &range);
        take.jackLatency = range.max;
        // Closing here ends both callbacks, so Pass is no longer touched by them when its results
        // are read.
        close();

        if (! take.error.empty())
            return take;

        // Only the first problem is reported, in order: timeout, then overflow, then skipped
        // cycles.
        if (! p.finished)
            take.error = "the pass did not finish in " + std::to_string (timing.timeoutSeconds) + " s";
        else if (p.overflow)
            take.error = "the recording overflowed: the signal never started";
        else if (p.playerGaps > 0 || p.recorderGaps > 0)
            take.error = "JACK skipped cycles (" + std::to_string (p.playerGaps.load()) + " for the player, "
                         + std::to_string (p.recorderGaps.load()) + " for the recorder)";

        // The output starts at the signal's offset in heard, so the preroll is cut away.
        if (take.error.empty())
            take.output = slice (p.heard, static_cast<size_t> (framesBetween (p.firstFrame, p.signalStart)), p.length + p.tail);

        return take;
    }

    // Joins a client name and each symbol with a colon, as JACK names ports; "plugin" and "gain"
    // give "plugin:gain".
    std::vector<std::string> portNames (const std::string& client, const std::vector<std::string>& symbols)
    {
        std::vector<std::string> names;

        for (const auto& s : symbols)
            names.push_back (client + ":" + s);

        return names;
    }

    // Lists the full names of every port of one client, in the order JACK returns them. Gives an
    // empty list when no "lister" client can connect.
    std::vector<std::string> portsOf (const JackServer& server, const std::string& client)
    {
        std::vector<std::string> names;

        if (auto* c = openClient (server.name(), "lister"))
        {
            // JACK reads the pattern as a regular expression, anchored to the start of the port
            // name, so characters of the client name that mean something in a regex keep that
            // meaning.
            if (const char** ports = jack_get_ports (c, ("^" + client + ":").c_str(), nullptr, 0))
            {
                for (auto** port = ports; *port != nullptr; ++port)
                    names.emplace_back (*port);

                jack_free (ports);
            }

            jack_client_close (c);
        }

        return names;
    }

    //==============================================================================
    namespace
    {
        /** A private X server for jalv's GTK version. */
        class VirtualX
        {
        public:
            // Starts Xvfb and waits up to 20 s for its display number. On failure display stays
            // empty, which the caller takes as Xvfb not having started.
            explicit VirtualX (const std::string& logFolder)
            {
                // Xvfb picks a free display itself and writes its number, once it
                // accepts clients, to the descriptor given with -displayfd.
                int fds[2];

                // If there is no pipe, nothing is started and display stays empty.
                if (pipe (fds) != 0)
                    return;

                // Built before the fork: after it, only async-signal-safe calls.
                const auto log = logFolder + "/xvfb.log";
                // The write end's descriptor number, passed to Xvfb as text.
                const auto fd = std::to_string (fds[1]);
                const auto maxFd = static_cast<int> (std::min (sysconf (_SC_OPEN_MAX), 4096L));
                const auto pid = fork();

                if (pid == 0)
                {
                    prctl (PR_SET_PDEATHSIG, SIGKILL);
                    const auto out = open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    const auto nothing = open ("/dev/null", O_RDONLY);
                    dup2 (nothing, STDIN_FILENO);
                    dup2 (out, STDOUT_FILENO);
                    dup2 (out, STDERR_FILENO);

                    // Closes everything above stderr except the pipe's write end, which Xvfb must
                    // keep to report the display.
                    for (int i = 3; i < maxFd; ++i)
                        if (i != fds[1])
                            close (i);

                    execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                            static_cast<char*> (nullptr));
                    _exit (127);
                }

                // The parent drops its copy of the write end, so the read end reaches end of file
                // when Xvfb closes the pipe or dies.
                close (fds[1]);
                server = pid;
                std::string number;
                const auto deadline = after (20.0);

                // Xvfb closes the pipe unwritten when it fails.
                while (pid > 0 && Clock::now() < deadline)
                {
                    // Polls for up to 100 ms at a time so the deadline is checked again between
                    // reads.
                    pollfd ready { fds[0], POLLIN, 0 };
                    char c = 0;

                    // Reads one character per wakeup and stops at a newline, a read error or end
                    // of file.
                    if (poll (&ready, 1, 100) == 1 && (read (fds[0], &c, 1) != 1 || c == '\n'))
                        break;

                    // c stays 0 after a poll timeout, so nothing is added.
                    if (c != 0)
                        number += c;
                }

                close (fds[0]);

                // Only digits are accepted, so "99\n" gives ":99". Anything else leaves display
                // empty, while server is still set, so the destructor still stops Xvfb.
                if (! number.empty() && number.find_first_not_of ("0123456789") == std::string::npos)
                    display = ":" + number;
            }

            ~VirtualX()
            {
                // SIGTERM, then a blocking wait for Xvfb to exit.
                if (server > 0)
                {
                    kill (server, SIGTERM);
                    waitpid (server, nullptr, 0);
                }
            }

            std::string display;

        private:
            pid_t server = -1;
        };
    }

    std::string saveStateWithJalvGtk (int sampleRate, int period, const JalvOptions& options, const std::string& folder,
                                      const std::string& logFolder)
    {
        // Returns an empty string once state.ttl exists in folder, and otherwise a message with
        // the relevant log. It needs its own JACK server, then the X server, then jalv.gtk3, in
        // that order.
        JackServer server (logFolder, sampleRate, period);

        if (! server.ok())
            return server.error();

        // Declared after server, so it is destroyed first, and jalv, declared later still, is
        // destroyed before both.
        VirtualX x (logFolder);

        if (x.display.empty())
            return "Xvfb did not start: " + readText (logFolder + "/xvfb.log");

        // One environment serves jalv and every xdotool run, so xdotool reaches the same display.
        auto environment = jalvEnvironment (server, options);
        environment.emplace_back ("DISPLAY", x.display);
        environment.emplace_back ("NO_AT_BRIDGE", "1");                  // no accessibility bus to wait for
        environment.emplace_back ("GSETTINGS_BACKEND", "memory");        // the file chooser's settings: no dconf, no D-Bus
        environment.emplace_back ("HOME", logFolder);                    // GTK's recent-files list goes here
        environment.emplace_back ("XDG_DATA_HOME", logFolder + "/data"); // and here

        // jalv's own generic controls rather than the plug-in's editor: the state is
        // the plug-in instance's either way, and no editor can take the keyboard.
        std::vector<std::string> argv { "jalv.gtk3", "--generic-ui", "--jack-name", "saver", "-x" };
        // Controls and the state folder go in as for the console, then the plug-in URI last.
        addControls (argv, options);
        argv.push_back (options.uri);
        Child jalv (argv, environment, logFolder + "/jalv-gtk.log");

        // Runs xdotool with the given arguments and returns the first line it printed: a window id
        // for search. It gives an empty string on failure or timeout. Every run rewrites the same
        // log file.
        const auto tool = [&] (std::vector<std::string> args, double seconds) {
            args.insert (args.begin(), "xdotool");
            return firstLine (runTool (args, environment, logFolder + "/xdotool.log", seconds));
        };

        // jalv's window, then File > Save by its shortcut.
        const auto window = tool ({ "search", "--sync", "--onlyvisible", "--pid", std::to_string (jalv.processId()) }, 20.0);

        // --sync made the search wait up to its 20 s for a visible window of jalv's process.
        if (window.empty())
            return "jalv.gtk3 showed no window:\n" + jalv.log();

        // The window gets focus first, so the shortcut reaches it.
        tool ({ "windowfocus", "--sync", window }, 5.0);
        tool ({ "key", "ctrl+s" }, 5.0);

        // The Save State dialog is found by an anchored title match, waiting up to 10 s.
        const auto dialog = tool ({ "search", "--sync", "--onlyvisible", "--name", "^Save State$" }, 10.0);

        if (dialog.empty())
            return "jalv.gtk3 opened no Save State dialog:\n" + jalv.log();

        // The chooser takes a full path in its name field; the folder must not exist.
        // A Return straight after the typing can go to the entry's completion, which
        // GTK works out in the background, so Return is pressed again while the
        // dialog stays open.
        tool ({ "windowfocus", "--sync", dialog }, 5.0);
        // Types the folder path with 2 ms between keys, allowing 20 s for long paths.
        tool ({ "type", "--delay", "2", folder }, 20.0);
        const auto deadline = after (15.0);
        auto dialogOpen = true;

        // jalv writes the state before it closes the dialog: once the dialog is gone
        // the files are complete.
        while (Clock::now() < deadline && dialogOpen)
        {
            // The dialog counts as open while a search still finds the same window id. Return is
            // pressed again only while state.ttl is still empty, with 300 ms between rounds, for
            // at most 15 s.
            dialogOpen = tool ({ "search", "--onlyvisible", "--name", "^Save State$" }, 5.0) == dialog;

            if (dialogOpen && readText (folder + "/state.ttl").empty())
                tool ({ "key", "Return" }, 5.0);

            pause (300);
        }

        // jalv's work is done once the state is written, so it is stopped here rather than at
        // scope exit.
        jalv.stop();

        // Success is judged only by state.ttl having content.
        if (readText (folder + "/state.ttl").empty())
            return "jalv.gtk3 saved no state in " + folder + ":\n" + jalv.log();

        return {};
    }

    // Gives a comma-separated list of the tools not found on PATH, such as "jalv.gtk3, xdotool",
    // or an empty string when all are there.
    std::string missingTools (bool forSaving)
    {
        std::vector<std::string> tools { "jalv", "jackd", "stdbuf" };

        if (forSaving)
            tools.insert (tools.end(), { "jalv.gtk3", "Xvfb", "xdotool" });

        std::string missing;

        for (const auto& t : tools)
            if (! onPath (t))
                missing += (missing.empty() ? "" : ", ") + t;

        return missing;
    }

    //==============================================================================
    Channels testSignal (int numChannels, int sampleRate, double seconds)
    {
        // Rounded to whole frames: 1.5 s at 48000 Hz gives 72000.
        const auto length = static_cast<size_t> (std::lround (seconds * sampleRate));
        const double pi = 3.14159265358979323846;
        Channels audio (static_cast<size_t> (numChannels), std::vector<float> (length));

        // Level sections (quiet, loud, middle with bursts), joined by 10 ms ramps.
        const auto envelope = [&] (double t) {
            // A level section with 10 ms ramps centred on its ends. At t = from the gain is half
            // the level, and 5 ms later it is the full level; -6 dB is about 0.501.
            const auto section = [&] (double from, double to, double db) {
                const auto ramp = 0.01;
                const auto in = std::clamp ((t - from) / ramp + 0.5, 0.0, 1.0);
                const auto out = std::clamp ((to - t) / ramp + 0.5, 0.0, 1.0);
                return std::min (in, out) * std::pow (10.0, db / 20.0);
            };

            // A 6 Hz raised cosine between 0 and 1 that shapes the last section into bursts.
            const auto burst = 0.5 + 0.5 * std::cos (2.0 * pi * 6.0 * t);
            // The last section runs to seconds + 1, so it has not begun ramping down at the
            // signal's end. At each join the two neighbouring sections are both at half level.
            return section (0.0, 0.25 * seconds, -30.0) + section (0.25 * seconds, 0.6 * seconds, -6.0)
                   + section (0.6 * seconds, seconds + 1.0, -14.0) * burst;
        };

        for (size_t ch = 0; ch < audio.size(); ++ch)
        {
            // A different nonzero start per channel, so each channel gets its own noise and the
            // shift-xor steps never get stuck at zero.
            uint32_t noise = 0x9e3779b9u * static_cast<uint32_t> (ch + 1);
            // Sweep from 30 Hz to 15 kHz; k is the log of their ratio.
            const auto f0 = 30.0, f1 = 15000.0, k = std::log (f1 / f0);
            // Channel 0 gets tones of 220 Hz and 1375 Hz, and channel 1 gets 330 Hz and 1685 Hz.
            const auto toneA = 110.0 * static_cast<double> (ch + 2);
            const auto toneB = 1375.0 + 310.0 * static_cast<double> (ch);

            for (size_t i = 0; i < length; ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // Maps the 32-bit state into the range -1 to just under 1.
                const auto white = static_cast<double> (noise) / 2147483648.0 - 1.0;
                // Exponential sweep. The phase is the integral of f0·exp(t·k/seconds), so the
                // frequency is f0 at t = 0 and f1 at t = seconds.
                const auto sweep = std::sin (2.0 * pi * f0 * seconds / k * (std::exp (t / seconds * k) - 1.0));
                // The weights add up to 1, so x never exceeds 1 in magnitude before the envelope.
                const auto x = 0.35 * std::sin (2.0 * pi * toneA * t) + 0.25 * std::sin (2.0 * pi * toneB * t + 0.7 * static_cast<double> (ch))
                               + 0.25 * sweep + 0.15 * white;
                audio[ch][i] = static_cast<float> (envelope (t) * x);
            }
        }

        return audio;
    }

    // Cuts length frames from each channel, starting at start. Where the channel runs out, the
    // piece is padded with zeros, so a start past the end gives silence of the full length.
    Channels slice (const Channels& audio, size_t start, size_t length)
    {
        Channels part;

        for (const auto& channel : audio)
        {
            std::vector<float> piece (length, 0.0f);

            for (size_t i = 0; i < length && start + i < channel.size(); ++i)
                piece[i] = channel[start + i];

            part.push_back (std::move (piece));
        }

        return part;
    }

    // Mean square over every sample of every channel, in dB. A full-scale sine has a mean square
    // of 0.5, which gives about -3.01 dB. Silence and empty audio both give -300 dB through the
    // 1e-30 floor.
    double rmsDb (const Channels& audio)
    {
        double sum = 0.0;
        size_t count = 0;

        for (const auto& channel : audio)
        {
            for (const auto s : channel)
                sum += static_cast<double> (s) * s;

            count += channel.size();
        }

        return 10.0 * std::log10 (sum / static_cast<double> (std::max<size_t> (count, 1)) + 1.0e-30);
    }

    // Needs the same channel count and per-channel lengths, and otherwise returns with only
    // sameShape set. Samples differ when their bits differ, so 0.0 and -0.0 count as a difference.
    Match compare (const Channels& take, const Channels& reference)
    {
        Match m;
        m.sameShape = take.size() == reference.size()
                      && std::equal (take.begin(), take.end(), reference.begin(),
                                     [] (const auto& a, const auto& b) { return a.size() == b.size(); });

        if (! m.sameShape)
            return m;

        double differenceEnergy = 0.0, referenceEnergy = 0.0;

        for (size_t ch = 0; ch < take.size(); ++ch)
        {
            for (size_t i = 0; i < take[ch].size(); ++i)
            {
                const auto d = static_cast<double> (take[ch][i]) - reference[ch][i];

                // Compared as bits: identical means the same floats, not merely equal ones.
                if (std::memcmp (&take[ch][i], &reference[ch][i], sizeof (float)) != 0)
                    ++m.differingSamples;

                // The largest absolute sample difference over all channels.
                m.largestDifference = std::max (m.largestDifference, std::abs (d));
                differenceEnergy += d * d;
                referenceEnergy += static_cast<double> (reference[ch][i]) * reference[ch][i];
            }
        }

        // Positive when the take is louder than the reference.
        m.levelDifferenceDb = rmsDb (take) - rmsDb (reference);
        // Difference energy relative to reference energy, in dB. An exact match gets a fixed -400
        // instead of the log of zero.
        m.residualDb = differenceEnergy == 0.0 ? -400.0 : 10.0 * std::log10 (differenceEnergy / (referenceEnergy + 1.0e-30));
        return m;
    }

    // Tries each lag from -maxLag to maxLag. It correlates reference samples start to start +
    // window with take samples shifted by the lag, normalised by both energies. A take 64 samples
    // late gives 64. Ties keep the earlier, more negative lag, and with no overlap at all -maxLag
    // is returned.
    int bestLag (const Channels& take, const Channels& reference, size_t start, size_t window, int maxLag)
    {
        double best = -2.0;
        int bestAt = 0;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double product = 0.0, takeEnergy = 0.0, referenceEnergy = 0.0;

            for (size_t ch = 0; ch < std::min (take.size(), reference.size()); ++ch)
            {
                for (size_t i = start; i < start + window && i < reference[ch].size(); ++i)
                {
                    const auto j = static_cast<int64_t> (i) + lag;

                    // Take samples outside the take are skipped, so edge lags are judged on fewer
                    // samples.
                    if (j < 0 || j >= static_cast<int64_t> (take[ch].size()))
                        continue;

                    const double a = take[ch][static_cast<size_t> (j)], b = reference[ch][i];
                    product += a * b;
                    takeEnergy += a * a;
                    referenceEnergy += b * b;
                }
            }

            const auto correlation = product / std::sqrt (takeEnergy * referenceEnergy + 1.0e-30);

            if (correlation > best)
            {
                best = correlation;
                bestAt = lag;
            }
        }

        return bestAt;
    }

    std::string describe (const Match& m)
    {
        // Gives a one-line summary for test failure messages; values print with the stream's
        // default precision.
        if (! m.sameShape)
            return "the take and the reference differ in channels or length";

        std::ostringstream s;
        s << m.differingSamples << " samples differ, the largest by " << m.largestDifference << "; level " << m.levelDifferenceDb
          << " dB; residual " << m.residualDb << " dB";
        return s.str();
    }

    //==============================================================================
    namespace
    {
        // Little-endian, as RIFF stores every number.
        void put32 (std::ostream& out, uint32_t v)
        {
            const char bytes[4] = { static_cast<char> (v), static_cast<char> (v >> 8), static_cast<char> (v >> 16),
                                    static_cast<char> (v >> 24) };
            out.write (bytes, 4);
        }

        void put16 (std::ostream& out, uint16_t v)
        {
            const char bytes[2] = { static_cast<char> (v), static_cast<char> (v >> 8) };
            out.write (bytes, 2);
        }

        // Little-endian reads with no bounds check: the caller must make sure s holds at + 4
        // bytes.
        uint32_t get32 (const std::string& s, size_t at)
        {
            return static_cast<uint32_t> (static_cast<unsigned char> (s[at])) | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 1])) << 8
                   | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 2])) << 16
                   | static_cast<uint32_t> (static_cast<unsigned char> (s[at + 3])) << 24;
        }

        // As get32, for two bytes at at and at + 1.
        uint16_t get16 (const std::string& s, size_t at)
        {
            return static_cast<uint16_t> (static_cast<unsigned char> (s[at]) | static_cast<unsigned char> (s[at + 1]) << 8);
        }
    }

    // Writes interleaved 32-bit float samples with fmt, fact and data chunks. Every channel is
    // taken to be as long as the first. Gives false for no channels or when the stream failed.
    bool writeWav (const std::string& file, const Channels& audio, int sampleRate)
    {
        if (audio.empty())
            return false;

        const auto channels = static_cast<uint32_t> (audio.size());
        const auto frames = static_cast<uint32_t> (audio[0].size());
        const auto dataBytes = frames * channels * 4;
        std::ofstream out (file, std::ios::binary);
        out.write ("RIFF", 4);
        // RIFF size is everything after its size field. Two channels of 48000 frames give a
        // dataBytes of 384000 and 4 + 24 + 12 + 8 + 384000 = 384048.
        put32 (out, 4 + (8 + 16) + (8 + 4) + (8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        put32 (out, 16);
        put16 (out, 3); // IEEE float
        put16 (out, static_cast<uint16_t> (channels));
        put32 (out, static_cast<uint32_t> (sampleRate));
        // Byte rate: rate × channels × 4 bytes per sample.
        put32 (out, static_cast<uint32_t> (sampleRate) * channels * 4);
        // Block align: the bytes in one interleaved frame.
        put16 (out, static_cast<uint16_t> (channels * 4));
        put16 (out, 32);
        // A fact chunk holding the frame count, as formats other than integer PCM carry.
        out.write ("fact", 4);
        put32 (out, 4);
        put32 (out, frames);
        out.write ("data", 4);
        put32 (out, dataBytes);

        // Frame by frame, each channel in turn, which is the interleaving the data chunk expects.
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t ch = 0; ch < channels; ++ch)
                out.write (reinterpret_cast<const char*> (&audio[ch][i]), 4);

        return static_cast<bool> (out);
    }

    // Walks the chunks and reads the first data chunk, if by then the fmt chunk has said 32-bit
    // float, either directly or as the sub-format of an extensible header. Anything else gives no
    // channels.
    Channels readWav (const std::string& file)
    {
        const auto s = readText (file);

        if (s.size() < 12 || s.compare (0, 4, "RIFF") != 0 || s.compare (8, 4, "WAVE") != 0)
            return {};

        uint16_t format = 0, channels = 0, bits = 0;

        // Stops when fewer than 8 bytes are left, the size of a chunk header.
        for (size_t at = 12; at + 8 <= s.size();)
        {
            const auto id = s.substr (at, 4);
            const auto size = get32 (s, at + 4);
            const auto body = at + 8;

            if (id == "fmt " && body + 16 <= s.size())
            {
                format = get16 (s, body);
                channels = get16 (s, body + 2);
                bits = get16 (s, body + 14);

                if (format == 0xfffe && size >= 40)
                    format = get16 (s, body + 24); // the sub-format of WAVE_FORMAT_EXTENSIBLE
            }
            else if (id == "data" && format == 3 && bits == 32 && channels > 0)
            {
                // Uses only the bytes actually present and drops a partial last frame: 100 bytes
                // of stereo give 12 frames.
                const auto frames = std::min<size_t> (size, s.size() - body) / (4u * channels);
                Channels audio (channels, std::vector<float> (frames));

                for (size_t i = 0; i < frames; ++i)
                    for (size_t ch = 0; ch < channels; ++ch)
                        std::memcpy (&audio[ch][i], s.data() + body + (i * channels + ch) * 4, 4);

                return audio;
            }

            // Chunks are padded to an even size, so an odd size skips one more byte.
            at = body + size + (size & 1u);
        }

        return {};
    }
}
