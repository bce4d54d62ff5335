#include "host/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The plug-in in Audacity 3.2 (Debian 12), driven headless on a private X server
// through its scripting module, mod-script-pipe.
//
// What Audacity 3.2.4 does, and what these tests therefore do:
// - Its configuration lives in $XDG_CONFIG_HOME/audacity. A fresh one gets a
//   minimal audacity.cfg: the module enabled (with the module file's date, or
//   Audacity counts it as new and leaves it off), no welcome window (it needs the
//   [Version] section as well as the GUI key), no update check, a private temporary
//   folder (else autosaves land in /var/tmp and a killed run brings up the recovery
//   dialog next time) and 32-bit float WAV export.
// - On a first start (no pluginregistry.cfg) it registers and enables every plug-in
//   it finds, those on LV2_PATH included, after loading each in a helper process;
//   no dialog asks. A plug-in that fails that check is registered disabled.
// - The pipes are /tmp/audacity_script_pipe.{to,from}.<uid>, one pair per user:
//   two scripted Audacity processes of one user cannot run side by side. The server
//   serves one client connection, quits when the client closes its end, and drops
//   the commands sent before the program is ready (about two seconds).
// - An LV2 effect's scripting command ignores parameters given with it: the effect
//   runs with whatever it used last. A preset given as Use_Preset="User Preset:NAME"
//   or "Factory Preset:LABEL" is applied. So every run names a preset: user presets
//   are written into pluginsettings.cfg before Audacity starts, with a value for
//   every control input, keyed by the port's name (spaces as underscores); a
//   missing key or a value out of range, or an unknown preset, opens a modal error
//   and the command never answers.
// - It does not compensate the latency an LV2 plug-in reports when it applies the
//   effect: the result comes out late by the latency and keeps the clip's length
//   (the end is cut), so it is aligned with the reference before they are compared.
// - It treats the lv2:enabled and lv2:freeWheeling inputs as plain controls: while
//   it applies an effect the plug-in sees them at the preset's values (1 and 0).
// - After an Undo the next scripted effect found no track to apply to; each run
//   imports a clip, applies, exports and removes its track instead.
namespace
{
    const juce::File audacityProgram { "/usr/bin/audacity" };
    const juce::File scriptingModule { "/usr/lib/audacity/modules/mod-script-pipe.so" };
    const juce::File lv2InfoTool { "/usr/bin/lv2info" };
    const juce::File lv2ApplyTool { "/usr/bin/lv2apply" };

    constexpr double sampleRate = 48000.0;
    constexpr int clipSamples = 3 * 48000;

    constexpr int startTimeoutMs = 90000;
    constexpr int commandTimeoutMs = 60000;
    constexpr int toolTimeoutMs = 120000;
    constexpr int pingIntervalMs = 1000;

    // The server reads a command with a 1024-byte buffer: a longer one arrives split.
    constexpr int longestCommand = 1000;

    // Beside the test binary in the build tree: <build>/<folder>/<name>.
    [[maybe_unused]] juce::File inTheBuildTree (const char* folder, const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile (folder).getChildFile (name);
    }

    juce::File renderTool()
    {
#ifdef ORVANE_RENDER_TOOL
        return juce::File (ORVANE_RENDER_TOOL);
#else
        return inTheBuildTree ("bin", "orvane-render");
#endif
    }

    juce::File orvaneBundle()
    {
#ifdef ORVANE_LV2_SHELL_BUNDLE
        return juce::File (ORVANE_LV2_SHELL_BUNDLE);
#else
        return inTheBuildTree ("lv2", "Orvane Channel.lv2");
#endif
    }

    const juce::String orvaneStereoUri = "https://tirrel.audio/plugins/orvane-channel";
    const juce::String orvaneMonoUri = "https://tirrel.audio/plugins/orvane-channel-mono";

    //==============================================================================
    /** A program run with an environment of its own and its output in a file, in a
        process group of its own: stopping it stops what it started too. It dies
        with the test process. */
    class Child
    {
    public:
        Child (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment, const juce::File& output)
        {
            std::map<std::string, std::string> variables;

            for (auto** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto equals = entry.find ('=');

                if (equals != std::string::npos)
                    variables[entry.substr (0, equals)] = entry.substr (equals + 1);
            }

            for (const auto& [name, value] : environment)
                variables[name.toStdString()] = value.toStdString();

            std::vector<std::string> arguments, entries;

            for (const auto& argument : command)
                arguments.push_back (argument.toStdString());

            for (const auto& [name, value] : variables)
                entries.push_back (name + "=" + value);

            // Everything the child needs is made before the fork: after it, only
            // calls that are safe there.
            std::vector<char*> argv, envp;

            for (auto& a : arguments)
                argv.push_back (a.data());

            for (auto& e : entries)
                envp.push_back (e.data());

            argv.push_back (nullptr);
            envp.push_back (nullptr);

            const auto outputFd = open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const auto nullFd = open ("/dev/null", O_RDONLY | O_CLOEXEC);

            if (outputFd < 0 || nullFd < 0 || argv.size() < 2)
            {
                close (outputFd);
                close (nullFd);
                return;
            }

            pid = fork();

            if (pid == 0)
            {
                setpgid (0, 0);
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                dup2 (nullFd, STDIN_FILENO);
                dup2 (outputFd, STDOUT_FILENO);
                dup2 (outputFd, STDERR_FILENO);
                execve (argv[0], argv.data(), envp.data());
                _exit (127);
            }

            // Also here, so that a stop right after the fork reaches the group.
            if (pid > 0)
                setpgid (pid, pid);

            close (outputFd);
            close (nullFd);
        }

        ~Child() { stop(); }

        Child (const Child&) = delete;
        Child& operator= (const Child&) = delete;

        bool started() const noexcept { return pid > 0; }

        bool running()
        {
            if (pid <= 0 || reaped)
                return false;

            if (waitpid (pid, &status, WNOHANG) == pid)
                reaped = true;

            return ! reaped;
        }

        /** Waits for the program to end; false (and it is stopped) when it took longer. */
        bool finish (int timeoutMs)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

            while (running())
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    stop();
                    return false;
                }

                juce::Thread::sleep (20);
            }

            return true;
        }

        /** Asks the whole group to end, and kills what is left after a moment. */
        void stop()
        {
            if (pid <= 0)
                return;

            kill (-pid, SIGTERM);
            const auto deadline = juce::Time::getMillisecondCounter() + 3000;

            while (running() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);

            kill (-pid, SIGKILL);

            if (! reaped && waitpid (pid, &status, 0) == pid)
                reaped = true;
        }

        juce::String describeExit() const
        {
            if (! reaped)
                return "still running";

            if (WIFEXITED (status))
                return "exited with status " + juce::String (WEXITSTATUS (status));

            return "killed by signal " + juce::String (WTERMSIG (status));
        }

        int exitCode() const { return reaped && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

    private:
        pid_t pid = -1;
        int status = 0;
        bool reaped = false;
    };

    struct ToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    ToolRun runTool (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment, const juce::File& scratch)
    {
        const auto log = scratch.getNonexistentChildFile ("tool", ".log");
        ToolRun run;
        {
            Child child (command, environment, log);

            if (child.started() && child.finish (toolTimeoutMs))
                run.exitCode = child.exitCode();
        }
        run.output = log.loadFileAsString();
        log.deleteFile();
        return run;
    }

    //==============================================================================
    /** A control input of an LV2 plug-in, as a host reads it from the bundle. */
    struct ControlPort
    {
        juce::String symbol, name;
        double defaultValue = 0.0, minimum = 0.0, maximum = 0.0;
    };

    /** What a host knows of an LV2 plug-in before loading it: read with lilv's own
        lv2info, so the bundle is seen as Audacity's lilv sees it. */
    struct Lv2Plugin
    {
        juce::String uri, name, author;
        juce::StringArray presets;
        std::vector<ControlPort> inputs;

        const ControlPort* port (const juce::String& symbol) const
        {
            for (const auto& p : inputs)
                if (p.symbol == symbol)
                    return &p;

            return nullptr;
        }
    };

    // "Key:   value" on a line of lv2info's output, or nothing.
    std::optional<juce::String> field (const juce::String& line, const char* key)
    {
        const auto trimmed = line.trimStart();

        if (! trimmed.startsWith (juce::String (key) + ":"))
            return std::nullopt;

        return trimmed.fromFirstOccurrenceOf (":", false, false).trim();
    }

    std::optional<Lv2Plugin> describeLv2 (const juce::String& uri, const juce::String& lv2Path, const juce::File& scratch, juce::String& error)
    {
        std::map<juce::String, juce::String> environment;

        if (lv2Path.isNotEmpty())
            environment["LV2_PATH"] = lv2Path;

        const auto run = runTool ({ lv2InfoTool.getFullPathName(), uri }, environment, scratch);

        if (run.exitCode != 0)
        {
            error = "lv2info did not describe " + uri + ":\n" + run.output;
            return std::nullopt;
        }

        Lv2Plugin plugin;
        plugin.uri = uri;
        juce::StringArray lines;
        lines.addLines (run.output);

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];

            if (auto name = field (line, "Name"); name && plugin.name.isEmpty())
                plugin.name = *name;
            else if (auto author = field (line, "Author"))
                plugin.author = *author;
            else if (field (line, "Presets"))
            {
                // The labels follow, one a line, up to a blank line or the next field.
                for (++i; i < lines.size() && lines[i].trim().isNotEmpty() && ! lines[i].containsChar (':'); ++i)
                    plugin.presets.add (lines[i].trim());

                --i;
            }
            else if (line.trimStart().startsWith ("Port ") && line.trimEnd().endsWithChar (':'))
            {
                juce::StringArray block;

                for (++i; i < lines.size() && ! lines[i].trimStart().startsWith ("Port "); ++i)
                    block.add (lines[i]);

                --i;
                const auto text = block.joinIntoString ("\n");

                if (! text.contains ("lv2core#ControlPort") || ! text.contains ("lv2core#InputPort"))
                    continue;

                ControlPort port;

                for (const auto& b : block)
                {
                    if (auto v = field (b, "Symbol"))
                        port.symbol = *v;
                    else if (auto n = field (b, "Name"))
                        port.name = *n;
                    else if (auto d = field (b, "Default"))
                        port.defaultValue = d->getDoubleValue();
                    else if (auto lo = field (b, "Minimum"))
                        port.minimum = lo->getDoubleValue();
                    else if (auto hi = field (b, "Maximum"))
                        port.maximum = hi->getDoubleValue();
                }

                plugin.inputs.push_back (port);
            }
        }

        // Audacity files an effect's presets under its vendor (the maintainer's name).
        if (plugin.name.isEmpty() || plugin.author.isEmpty() || plugin.inputs.empty())
        {
            error = "lv2info's description of " + uri + " lacks a name, a maintainer's name or a control input:\n" + run.output;
            return std::nullopt;
        }

        return plugin;
    }

    //==============================================================================
    /** Settings for one run, filed as an Audacity user preset under this name: the
        given control values by symbol, every other control input at its default. */
    struct UserPreset
    {
        const Lv2Plugin* plugin = nullptr;
        juce::String name;
        std::map<juce::String, double> values;
    };

    // Audacity's key for a setting: the port's name with spaces, slashes, backslashes
    // and colons made underscores.
    juce::String settingKey (const juce::String& portName)
    {
        return portName.trim().replaceCharacters (" /\\:", "____");
    }

    // A group name as wxFileConfig writes it: a backslash before every character it
    // does not take as it is.
    juce::String configPath (const juce::String& path)
    {
        juce::String escaped;

        for (const auto c : path)
        {
            if (! juce::CharacterFunctions::isLetterOrDigit (c) && juce::String ("@_/-!.*%()").indexOfChar (c) < 0 && c < 0x80)
                escaped << "\\";

            escaped << juce::String::charToString (c);
        }

        return escaped;
    }

    /** The pluginsettings.cfg holding these user presets, or an error: a symbol the
        plug-in lacks, or a value out of its range, which Audacity would answer with a
        modal error. */
    juce::String pluginSettings (const std::vector<UserPreset>& presets, juce::String& error)
    {
        juce::String text = "pluginsettingsversion=1.0\n";

        for (const auto& preset : presets)
        {
            const auto& plugin = *preset.plugin;

            for (const auto& [symbol, value] : preset.values)
            {
                const auto* port = plugin.port (symbol);

                if (port == nullptr)
                    error << plugin.name << " has no control input \"" << symbol << "\"\n";
                else if (value < port->minimum || value > port->maximum)
                    error << plugin.name << ": " << symbol << " = " << value << " is outside " << port->minimum << " .. " << port->maximum << "\n";
            }

            // Audacity files an effect's settings under "Effect_<family>_<vendor>_<name>",
            // base64-encoded; "/private/UserPresets/<name>" holds a user preset.
            const auto id = juce::Base64::toBase64 ("Effect_LV2_" + plugin.author + "_" + plugin.name);
            juce::StringArray settings;

            for (const auto& port : plugin.inputs)
            {
                const auto it = preset.values.find (port.symbol);
                const auto value = it != preset.values.end() ? it->second : port.defaultValue;
                settings.add (settingKey (port.name) + "=\"" + juce::String (value, 6) + "\"");
            }

            text << "[" << configPath ("pluginsettings/base64:" + id + "/private/UserPresets/" + preset.name) << "]\n"
                 << "Parameters=" << settings.joinIntoString (" ") << "\n";
        }

        return text;
    }

    // The module's date as Audacity stores it (local time, ISO): a module whose file
    // has another date than the stored one counts as new, and a new module stays off.
    juce::String moduleDate (const juce::File& module)
    {
        struct stat info
        {
        };

        if (stat (module.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        std::tm local {};
        localtime_r (&info.st_mtime, &local);
        char text[32] {};
        std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
        return text;
    }

    juce::String audacityConfiguration (const juce::File& temporaryFolder)
    {
        // The WAV exporter keeps its encoding under the libsndfile format's short name
        // and number (WAV = 0x10000); 6 is libsndfile's 32-bit float.
        return "PrefsVersion=1.1.1r1\n"
               "[Version]\nMajor=3\nMinor=2\nMicro=4\n"
               "[GUI]\nShowSplashScreen=0\n"
               "[Update]\nDefaultUpdatesChecking=0\n"
               "[Locale]\nLanguage=en\n"
               "[Module]\nmod-script-pipe=1\n"
               "[ModulePath]\nmod-script-pipe="
               + scriptingModule.getFullPathName() + "\n"
               + "[ModuleDateTime]\nmod-script-pipe=" + moduleDate (scriptingModule) + "\n"
               + "[Directories]\nTempDir=" + temporaryFolder.getFullPathName() + "\n"
               + "[SamplingRate]\nDefaultProjectSampleRate=48000\n"
               + "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n";
    }

    // Another Audacity of this user would share the scripting pipes with ours.
    juce::String otherAudacity()
    {
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto pid = entry.getFileName();

            if (! pid.containsOnly ("0123456789") || pid.getIntValue() == static_cast<int> (getpid()))
                continue;

            char target[4096] {};
            const auto length = readlink ((entry.getFullPathName() + "/exe").toRawUTF8(), target, sizeof (target) - 1);

            if (length > 0 && juce::String (target).startsWith (audacityProgram.getFullPathName()))
                return pid;
        }

        return {};
    }

    // The titles of the visible top-level windows: what a modal dialog waits for.
    juce::StringArray windowTitles()
    {
        juce::StringArray titles;
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return titles;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                char* name = nullptr;

                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                    && XFetchName (display, children[i], &name) != 0 && name != nullptr)
                {
                    titles.add (name);
                    XFree (name);
                }
            }

            if (children != nullptr)
                XFree (children);
        }

        XCloseDisplay (display);
        return titles;
    }

    //==============================================================================
    /**
        One Audacity, started on the test's private X server with a configuration of
        its own in a temporary folder, and scripted through its pipes. Everything it
        leaves is in that folder, removed with the session; the process group is
        stopped. Every wait has a deadline: a command that does not answer (a modal
        dialog, a crash) fails the run with what the windows and the log show.
    */
    class AudacitySession
    {
    public:
        struct Reply
        {
            bool ok = false;
            juce::String text;
        };

        AudacitySession (const juce::String& lv2Path, const std::vector<UserPreset>& presets)
        {
            previousPipeHandler = std::signal (SIGPIPE, SIG_IGN);

            if (! start (lv2Path, presets))
                broken = true;
        }

        ~AudacitySession()
        {
            closePipes();

            // The pipes are ours to remove only when our Audacity made them.
            if (audacityProcess != nullptr)
            {
                audacityProcess.reset();
                unlink (pipeTo.toRawUTF8());
                unlink (pipeFrom.toRawUTF8());
            }

            root.deleteRecursively();
            std::signal (SIGPIPE, previousPipeHandler);
        }

        AudacitySession (const AudacitySession&) = delete;
        AudacitySession& operator= (const AudacitySession&) = delete;

        /** Empty when the session works; else what went wrong, with diagnostics. */
        const juce::String& getError() const noexcept { return error; }

        /** Sends one command and waits for its answer. After a failure to answer the
            session is given up: its answers can no longer be told apart. */
        Reply run (const juce::String& command, int timeoutMs = commandTimeoutMs)
        {
            if (broken)
                return { false, "the session failed earlier" };

            if (command.length() >= longestCommand || command.containsAnyOf ("\r\n"))
                return { false, "command too long for the pipe, or not one line: " + command };

            const auto line = (command + "\n").toStdString();

            if (write (toFd, line.data(), line.size()) != static_cast<ssize_t> (line.size()))
                return fail ("could not send \"" + command + "\": " + juce::String (std::strerror (errno)));

            if (auto reply = nextReply (timeoutMs))
                return *reply;

            return fail ("no answer to \"" + command + "\" within " + juce::String (timeoutMs / 1000) + " s");
        }

        /** The scripting id of the effect with this name (Audacity makes it from the
            name), or an empty string. */
        juce::String effectId (const juce::String& effectName)
        {
            const auto reply = run ("GetInfo: Type=Commands Format=Brief");
            juce::StringArray lines, ids;
            lines.addLines (reply.text);

            for (const auto& line : lines)
            {
                const auto words = quotedWords (line);

                if (words.size() >= 2 && words[1] == effectName)
                    ids.add (words[0]);
            }

            return ids.size() == 1 ? ids[0] : juce::String();
        }

        /** The plug-in's entry in Audacity's registry, for a message. */
        juce::String registryEntry (const juce::String& uri) const
        {
            juce::StringArray lines;
            lines.addLines (configFolder.getChildFile ("pluginregistry.cfg").loadFileAsString());

            for (int i = 0; i < lines.size(); ++i)
            {
                if (lines[i] != "Path=" + uri)
                    continue;

                juce::StringArray entry;

                for (int j = i; j < lines.size() && ! lines[j].startsWithChar ('['); ++j)
                    entry.add (lines[j]);

                return entry.joinIntoString (", ");
            }

            return "not in the registry";
        }

        /** Imports the clip, applies the effect to all of it with the preset (see
            userPreset() and factoryPreset()), exports the result as 32-bit float WAV
            and removes the track; returns the exported audio, or an error. */
        std::optional<juce::AudioBuffer<float>> process (const juce::File& clip, int channels, const juce::String& effect, const juce::String& preset, juce::String& problem)
        {
            const auto output = root.getChildFile ("exports").getNonexistentChildFile (clip.getFileNameWithoutExtension(), ".wav");
            output.getParentDirectory().createDirectory();

            for (const auto& command : { "Import2: Filename=" + quoted (clip.getFullPathName()),
                                         juce::String ("SelectAll:"),
                                         effect + ": Use_Preset=" + quoted (preset),
                                         "Export2: Filename=" + quoted (output.getFullPathName()) + " NumChannels=" + juce::String (channels),
                                         juce::String ("SelectAll:"),
                                         juce::String ("RemoveTracks:") })
            {
                const auto reply = run (command);

                if (! reply.ok)
                {
                    problem = "\"" + command + "\" failed:\n" + reply.text;
                    return std::nullopt;
                }
            }

            return readAudio (output, problem);
        }

        static juce::String userPreset (const juce::String& name) { return "User Preset:" + name; }
        static juce::String factoryPreset (const juce::String& label) { return "Factory Preset:" + label; }

        juce::String diagnostics() const
        {
            juce::StringArray log, kept;
            log.addLines (logFile.loadFileAsString());

            for (const auto& line : log)
                if (line.isNotEmpty() && ! line.contains ("Gdk-CRITICAL") && ! line.startsWith ("Server received") && ! line.startsWith ("Server sending"))
                    kept.add (line);

            kept.removeRange (0, kept.size() - 40);
            return "Audacity's windows: " + windowTitles().joinIntoString (" | ") + "\nAudacity's output (last lines):\n" + kept.joinIntoString ("\n");
        }

        static juce::String quoted (const juce::String& s) { return "\"" + s.replace ("\"", "\\\"") + "\""; }

        static std::optional<juce::AudioBuffer<float>> readAudio (const juce::File& file, juce::String& problem)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

            if (reader == nullptr)
            {
                problem = "cannot read " + file.getFullPathName();
                return std::nullopt;
            }

            if (reader->sampleRate != sampleRate)
            {
                problem = file.getFileName() + " is at " + juce::String (reader->sampleRate) + " Hz";
                return std::nullopt;
            }

            juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            return audio;
        }

    private:
        bool start (const juce::String& lv2Path, const std::vector<UserPreset>& presets)
        {
            const auto other = otherAudacity();

            if (other.isNotEmpty())
            {
                error = "another Audacity (pid " + other + ") runs as this user: the scripting pipes are one pair per user";
                return false;
            }

            auto& display = orvane::test::VirtualDisplay::get();

            if (! display.isRunning())
            {
                error = display.getError();
                return false;
            }

            for (const auto* folder : { "home", "cache", "data", "temp" })
                root.getChildFile (folder).createDirectory();

            configFolder.createDirectory();
            configFolder.getChildFile ("audacity.cfg").replaceWithText (audacityConfiguration (root.getChildFile ("temp")));

            juce::String presetProblem;
            configFolder.getChildFile ("pluginsettings.cfg").replaceWithText (pluginSettings (presets, presetProblem));

            if (presetProblem.isNotEmpty())
            {
                error = presetProblem;
                return false;
            }

            // Left by an Audacity that was killed: its server made them, ours makes new ones.
            unlink (pipeTo.toRawUTF8());
            unlink (pipeFrom.toRawUTF8());

            const std::map<juce::String, juce::String> environment {
                { "HOME", root.getChildFile ("home").getFullPathName() },
                { "XDG_CONFIG_HOME", configFolder.getParentDirectory().getFullPathName() },
                { "XDG_CACHE_HOME", root.getChildFile ("cache").getFullPathName() },
                { "XDG_DATA_HOME", root.getChildFile ("data").getFullPathName() },
                { "DISPLAY", juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) },
                { "LV2_PATH", lv2Path },
                // Numbers in the C locale, and no accessibility bus to wait for.
                { "LANG", "C.UTF-8" },
                { "LC_ALL", "C.UTF-8" },
                { "NO_AT_BRIDGE", "1" },
            };

            audacityProcess = std::make_unique<Child> (juce::StringArray { audacityProgram.getFullPathName() }, environment, logFile);

            if (! audacityProcess->started())
            {
                error = "could not start " + audacityProgram.getFullPathName();
                return false;
            }

            return connect();
        }

        // The server opens its end for reading and waits for a writer: our write end
        // opens (without waiting) once it waits. Then it opens the answer pipe; ours is
        // opened for reading and writing, so that it never waits and never reads an
        // end of file while the server is between opens.
        bool connect()
        {
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (startTimeoutMs);

            while (toFd < 0)
            {
                if (! audacityProcess->running())
                    return startFailed ("Audacity " + audacityProcess->describeExit() + " while starting");

                if (juce::Time::getMillisecondCounter() > deadline)
                    return startFailed ("Audacity's scripting pipe did not open: is mod-script-pipe enabled?");

                toFd = open (pipeTo.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

                if (toFd < 0 && errno != ENOENT && errno != ENXIO)
                    return startFailed ("cannot open " + pipeTo + ": " + juce::String (std::strerror (errno)));

                if (toFd < 0)
                    juce::Thread::sleep (50);
            }

            fromFd = open (pipeFrom.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

            if (fromFd < 0)
                return startFailed ("cannot open " + pipeFrom + ": " + juce::String (std::strerror (errno)));

            // Commands that arrive before Audacity is ready are dropped unanswered: ask
            // until one is answered. Answers are in order, so an older ping's answer can
            // only come before the one awaited.
            for (int ping = 1;; ++ping)
            {
                const auto token = "orvane-ready-" + juce::String (ping);
                const auto line = ("Message: Text=" + token + "\n").toStdString();

                if (write (toFd, line.data(), line.size()) != static_cast<ssize_t> (line.size()))
                    return startFailed ("cannot write to the scripting pipe");

                const auto pingDeadline = juce::Time::getMillisecondCounter() + pingIntervalMs;

                while (juce::Time::getMillisecondCounter() < pingDeadline)
                {
                    const auto reply = nextReply (static_cast<int> (pingDeadline - juce::Time::getMillisecondCounter()));

                    if (reply && reply->text.contains (token))
                        return true;

                    if (broken)
                        return false;
                }

                if (juce::Time::getMillisecondCounter() > deadline)
                    return startFailed ("Audacity did not answer its scripting pipe");
            }
        }

        // The next answer: its text, then "BatchCommand finished: <status>" and an
        // empty line.
        std::optional<Reply> nextReply (int timeoutMs)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, timeoutMs));

            const std::string marker = "BatchCommand finished: ";

            for (;;)
            {
                const auto finished = pending.find (marker);
                const auto end = finished == std::string::npos ? finished : pending.find ("\n\n", finished);

                if (end != std::string::npos)
                {
                    const auto status = pending.substr (finished + marker.size(), end - finished - marker.size());
                    Reply reply { status == "OK", juce::String (pending.substr (0, finished)) };
                    pending.erase (0, end + 2);

                    if (! reply.ok)
                        reply.text << "(" << juce::String (status) << ")";

                    return reply;
                }

                if (juce::Time::getMillisecondCounter() >= deadline)
                    return std::nullopt;

                if (! audacityProcess->running())
                {
                    fail ("Audacity " + audacityProcess->describeExit());
                    return std::nullopt;
                }

                pollfd readable { fromFd, POLLIN, 0 };

                if (poll (&readable, 1, 100) > 0)
                {
                    char buffer[4096];
                    const auto count = read (fromFd, buffer, sizeof (buffer));

                    if (count > 0)
                        pending.append (buffer, static_cast<size_t> (count));
                }
            }
        }

        Reply fail (const juce::String& what)
        {
            broken = true;

            if (error.isEmpty())
                error = what + "\n" + diagnostics();

            return { false, what };
        }

        bool startFailed (const juce::String& what)
        {
            fail (what);
            return false;
        }

        void closePipes()
        {
            // Closing our write end ends the server's loop; Audacity itself is stopped
            // with its process group.
            if (toFd >= 0)
                close (toFd);

            if (fromFd >= 0)
                close (fromFd);

            toFd = fromFd = -1;
        }

        static juce::StringArray quotedWords (const juce::String& line)
        {
            juce::StringArray words;
            juce::String word;
            bool inside = false, escaped = false;

            for (const auto c : line)
            {
                if (inside && escaped)
                {
                    word << juce::String::charToString (c);
                    escaped = false;
                }
                else if (inside && c == '\\')
                    escaped = true;
                else if (c == '"')
                {
                    if (inside)
                        words.add (word);

                    word.clear();
                    inside = ! inside;
                }
                else if (inside)
                    word << juce::String::charToString (c);
            }

            return words;
        }

        juce::File root = juce::File::createTempFile ("orvane-audacity");
        juce::File configFolder = root.getChildFile ("config/audacity");
        juce::File logFile = root.getChildFile ("audacity.log");
        const juce::String pipeTo = "/tmp/audacity_script_pipe.to." + juce::String (static_cast<int> (getuid()));
        const juce::String pipeFrom = "/tmp/audacity_script_pipe.from." + juce::String (static_cast<int> (getuid()));
        std::unique_ptr<Child> audacityProcess;
        int toFd = -1, fromFd = -1;
        std::string pending;
        bool broken = false;
        juce::String error;
        void (*previousPipeHandler) (int) = nullptr;
    };

    //==============================================================================
    // A few seconds that keep the dynamics busy: a low tone on each channel (an octave
    // apart), a mid tone that swells at 1.5 Hz, and a little noise, which makes the
    // alignment unambiguous.
    juce::AudioBuffer<float> testClip (int channels)
    {
        juce::AudioBuffer<float> clip (channels, clipSamples);
        juce::Random noise (4711);
        const auto tau = juce::MathConstants<double>::twoPi;

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < clipSamples; ++i)
            {
                const auto t = i / sampleRate;
                const auto swell = 0.5 + 0.5 * std::sin (tau * 1.5 * t + c);
                const auto value = 0.25 * std::sin (tau * 110.0 * (c + 1) * t) + 0.15 * swell * std::sin (tau * 1750.0 * t) + 0.05 * (2.0 * noise.nextDouble() - 1.0);
                clip.setSample (c, i, static_cast<float> (value));
            }
        }

        return clip;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;

        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    //==============================================================================
    /** How the host's result lines up with the reference: the host's lateness in
        samples, and over the samples both have (after `skip` reference samples) the
        level difference and the residual relative to the reference, in dB. */
    struct Match
    {
        int lag = 0;
        double levelDb = 0.0, residualDb = 0.0;
        double worstBlockSeconds = 0.0, worstBlockResidualDb = 0.0;
    };

    double toDb (double power) { return 10.0 * std::log10 (power + 1.0e-30); }

    Match align (const juce::AudioBuffer<float>& host, const juce::AudioBuffer<float>& reference, int maxLag, int skip)
    {
        // The lag with the largest normalised correlation over a window that every
        // lag can see; all channels together.
        constexpr int window = 16384;
        constexpr int earliest = -256;
        const auto start = std::max (skip, -earliest);
        const auto channels = std::min (host.getNumChannels(), reference.getNumChannels());
        auto best = -1.0e300;
        Match match;

        for (int lag = earliest; lag <= maxLag; ++lag)
        {
            if (start + window + lag > host.getNumSamples() || start + window > reference.getNumSamples())
                break;

            double product = 0.0, energy = 1.0e-30;

            for (int c = 0; c < channels; ++c)
            {
                const auto* h = host.getReadPointer (c, start + lag);
                const auto* r = reference.getReadPointer (c, start);

                for (int i = 0; i < window; ++i)
                {
                    product += static_cast<double> (h[i]) * r[i];
                    energy += static_cast<double> (h[i]) * h[i];
                }
            }

            if (const auto score = product / std::sqrt (energy); score > best)
            {
                best = score;
                match.lag = lag;
            }
        }

        const auto begin = std::max (skip, -match.lag);
        const auto end = std::min (reference.getNumSamples(), host.getNumSamples() - match.lag);
        const auto blockLength = static_cast<int> (sampleRate / 100.0);
        double hostPower = 0.0, referencePower = 0.0, differencePower = 0.0;
        match.worstBlockResidualDb = -1.0e300;

        for (int block = begin; block < end; block += blockLength)
        {
            double blockReference = 1.0e-30, blockDifference = 0.0;

            for (int c = 0; c < channels; ++c)
            {
                for (int i = block; i < std::min (end, block + blockLength); ++i)
                {
                    const double r = reference.getSample (c, i), h = host.getSample (c, i + match.lag);
                    hostPower += h * h;
                    blockReference += r * r;
                    blockDifference += (h - r) * (h - r);
                }
            }

            referencePower += blockReference;
            differencePower += blockDifference;

            if (const auto residual = toDb (blockDifference) - toDb (blockReference); residual > match.worstBlockResidualDb)
            {
                match.worstBlockResidualDb = residual;
                match.worstBlockSeconds = block / sampleRate;
            }
        }

        match.levelDb = toDb (hostPower) - toDb (referencePower);
        match.residualDb = toDb (differencePower) - toDb (referencePower);
        return match;
    }

    std::string describe (const Match& m)
    {
        return ("host later by " + juce::String (m.lag) + " samples, level " + juce::String (m.levelDb, 3) + " dB, residual "
                + juce::String (m.residualDb, 1) + " dB (worst 10 ms: " + juce::String (m.worstBlockResidualDb, 1) + " dB at "
                + juce::String (m.worstBlockSeconds, 2) + " s)")
            .toStdString();
    }

    double rmsDb (const juce::AudioBuffer<float>& audio)
    {
        double power = 0.0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                power += static_cast<double> (audio.getSample (c, i)) * audio.getSample (c, i);

        return toDb (power / std::max (1, audio.getNumChannels() * audio.getNumSamples()));
    }

    /** A scratch folder for one test's files, removed with it. */
    struct Scratch
    {
        Scratch() { folder.createDirectory(); }
        ~Scratch() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("orvane-audacity-scratch");
    };

#define ORVANE_REQUIRE_AUDACITY()                                                                \
 if (! audacityProgram.existsAsFile())                                                           \
  GTEST_SKIP() << "Audacity is not installed (scripts/test installs it)";                        \
 ASSERT_TRUE (scriptingModule.existsAsFile()) << "Audacity's mod-script-pipe module is missing"; \
 ASSERT_TRUE (lv2InfoTool.existsAsFile()) << "lv2info is missing (Debian package lilv-utils)";
}

//==============================================================================
// The harness itself, on Ardour's LV2 plug-ins from Debian: settings by user preset
// match lilv's own offline host, and a factory preset applied by its label is the
// same as its values applied as settings. A fault here is Audacity's or the
// harness's, not the plug-in's.
TEST (AudacityHarness, ArdourPluginsTakeUserPresetsAndFactoryPresetsByLabel)
{
    ORVANE_REQUIRE_AUDACITY();

    if (! juce::File ("/usr/lib/lv2/a-eq.lv2").isDirectory() || ! juce::File ("/usr/lib/lv2/a-comp.lv2").isDirectory())
        GTEST_SKIP() << "Ardour's LV2 plug-ins are not installed (Debian package ardour-lv2-plugins)";

    ASSERT_TRUE (lv2ApplyTool.existsAsFile()) << "lv2apply is missing (Debian package lilv-utils)";

    Scratch scratch;
    juce::String error;
    const juce::String lv2Path = "/usr/lib/lv2";
    const auto eq = describeLv2 ("urn:ardour:a-eq", lv2Path, scratch.folder, error);
    const auto comp = describeLv2 ("urn:ardour:a-comp#stereo", lv2Path, scratch.folder, error);
    ASSERT_TRUE (eq && comp) << error;
    ASSERT_TRUE (comp->presets.contains ("PoppySnare")) << comp->presets.joinIntoString (", ");

    // PoppySnare's values, as Ardour's presets.ttl has them.
    const std::map<juce::String, double> poppySnare { { "att", 10.0 }, { "rel", 10.0 }, { "kn", 1.0 }, { "rat", 5.0 }, { "thr", -18.0 }, { "mak", 6.0 }, { "sidech", 0.0 } };
    const std::map<juce::String, double> eqBoost { { "g1", 6.0 }, { "g3", -4.0 }, { "master", -3.0 } };

    // Names with spaces: the preset reaches Audacity through two layers of quoting.
    AudacitySession audacity (lv2Path, { { &*eq, "harness eq boost", eqBoost }, { &*comp, "harness poppy snare", poppySnare } });
    ASSERT_TRUE (audacity.getError().isEmpty()) << audacity.getError();

    const auto eqId = audacity.effectId (eq->name);
    const auto compId = audacity.effectId (comp->name);
    ASSERT_TRUE (eqId.isNotEmpty()) << eq->name << ": " << audacity.registryEntry (eq->uri);
    ASSERT_TRUE (compId.isNotEmpty()) << comp->name << ": " << audacity.registryEntry (comp->uri);

    const auto stereoClip = scratch.folder.getChildFile ("stereo.wav");
    ASSERT_TRUE (writeWav (stereoClip, testClip (2)));

    // a-eq is mono: Audacity runs it on each channel of a stereo track, and lv2apply
    // is given each channel on its own. The two hosts' results part in the first
    // moments, while a-eq settles on its settings, and agree to the last bit after
    // that: the comparison starts half a second in.
    {
        SCOPED_TRACE ("a-eq with a user preset");
        juce::String problem;
        const auto result = audacity.process (stereoClip, 2, eqId, AudacitySession::userPreset ("harness eq boost"), problem);
        ASSERT_TRUE (result) << problem << "\n"
                             << audacity.diagnostics();

        juce::AudioBuffer<float> reference (2, clipSamples);
        const auto clip = testClip (2);

        for (int c = 0; c < 2; ++c)
        {
            juce::AudioBuffer<float> channel (1, clipSamples);
            channel.copyFrom (0, 0, clip, c, 0, clipSamples);
            const auto in = scratch.folder.getChildFile ("channel.wav");
            const auto out = scratch.folder.getChildFile ("channel-eq.wav");
            ASSERT_TRUE (writeWav (in, channel));

            juce::StringArray command { lv2ApplyTool.getFullPathName(), "-i", in.getFullPathName(), "-o", out.getFullPathName() };

            for (const auto& [symbol, value] : eqBoost)
                command.addArray ({ "-c", symbol, juce::String (value) });

            command.add (eq->uri);
            const auto run = runTool (command, {}, scratch.folder);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            juce::String readProblem;
            const auto rendered = AudacitySession::readAudio (out, readProblem);
            ASSERT_TRUE (rendered) << readProblem;
            reference.copyFrom (c, 0, *rendered, 0, 0, clipSamples);
        }

        const auto match = align (*result, reference, 64, static_cast<int> (sampleRate / 2));
        std::cout << "a-eq in Audacity against lv2apply: " << describe (match) << std::endl;
        EXPECT_EQ (match.lag, 0) << describe (match);
        EXPECT_NEAR (match.levelDb, 0.0, 0.1) << describe (match);
        EXPECT_LE (match.residualDb, -60.0) << describe (match);

        // It did change the sound: the same clip through a-eq at its defaults is flat.
        EXPECT_GT (align (*result, clip, 64, 0).residualDb, -30.0);
    }

    // a-comp's result in Audacity is about 1 dB louder than lv2apply's with the same
    // values, a difference between those two hosts that is not ours to settle: the
    // preset chosen by its label is checked against its values applied in Audacity.
    {
        SCOPED_TRACE ("a-comp with its factory preset");
        juce::String problem;
        const auto byLabel = audacity.process (stereoClip, 2, compId, AudacitySession::factoryPreset ("PoppySnare"), problem);
        ASSERT_TRUE (byLabel) << problem << "\n"
                              << audacity.diagnostics();
        const auto byValues = audacity.process (stereoClip, 2, compId, AudacitySession::userPreset ("harness poppy snare"), problem);
        ASSERT_TRUE (byValues) << problem << "\n"
                               << audacity.diagnostics();

        const auto match = align (*byLabel, *byValues, 64, 0);
        std::cout << "a-comp PoppySnare by label against by values: " << describe (match) << std::endl;
        EXPECT_EQ (match.lag, 0);
        EXPECT_LE (match.residualDb, -60.0) << describe (match);

        // At its defaults (threshold 0 dB) a-comp leaves this clip alone; PoppySnare
        // compresses it and adds 6 dB.
        EXPECT_GT (rmsDb (*byLabel) - rmsDb (testClip (2)), 1.0);
    }
}

//==============================================================================
// The plug-in in Audacity sounds as the offline render of the same settings does:
// at its defaults, with the input trim changed, and with a factory preset chosen by
// its label; the stereo plug-in on a stereo clip, the mono one on a mono clip. One
// Audacity serves every case.
TEST (Audacity, OrvaneChannelSoundsAsTheOfflineRender)
{
    ORVANE_REQUIRE_AUDACITY();

    const auto bundle = orvaneBundle();
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << "no LV2 bundle at " << bundle.getFullPathName();
    ASSERT_TRUE (renderTool().existsAsFile()) << "no render tool at " << renderTool().getFullPathName();

    // Audacity also looks in the standard folders: a copy installed there with the
    // same URIs could be the one it loads.
    for (const auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib/x86_64-linux-gnu/lv2" })
        ASSERT_FALSE (juce::File (folder).getChildFile (bundle.getFileName()).exists()) << "another copy of the bundle in " << folder;

    Scratch scratch;
    const auto lv2Path = bundle.getParentDirectory().getFullPathName();
    juce::String error;
    const auto stereo = describeLv2 (orvaneStereoUri, lv2Path, scratch.folder, error);
    const auto mono = describeLv2 (orvaneMonoUri, lv2Path, scratch.folder, error);
    ASSERT_TRUE (stereo && mono) << error;

    struct Setting
    {
        const char* name;
        std::map<juce::String, double> values; // control values, by symbol
        juce::String preset;                   // a factory preset's label instead
    };

    const std::vector<Setting> settings {
        { "defaults", {}, {} },
        { "trim", { { "inputGain", 6.0 } }, {} },
        { "Lead Vocal", {}, "Lead Vocal" },
    };

    struct Clip
    {
        int channels;
        const Lv2Plugin* plugin;
    };

    const std::vector<Clip> clips { { 2, &*stereo }, { 1, &*mono } };

    std::vector<UserPreset> userPresets;

    for (const auto& clip : clips)
    {
        for (const auto& setting : settings)
        {
            if (setting.preset.isEmpty())
                userPresets.push_back ({ clip.plugin, juce::String ("orvane ") + setting.name, setting.values });
            else
                ASSERT_TRUE (clip.plugin->presets.contains (setting.preset)) << clip.plugin->name << " offers: " << clip.plugin->presets.joinIntoString (", ");
        }
    }

    AudacitySession audacity (lv2Path, userPresets);
    ASSERT_TRUE (audacity.getError().isEmpty()) << audacity.getError();

    for (const auto& clip : clips)
    {
        const auto effect = audacity.effectId (clip.plugin->name);
        ASSERT_TRUE (effect.isNotEmpty()) << clip.plugin->name << " is not among Audacity's effects: " << audacity.registryEntry (clip.plugin->uri) << "\n"
                                          << audacity.diagnostics();

        const auto input = scratch.folder.getChildFile (juce::String (clip.channels) + "ch.wav");
        ASSERT_TRUE (writeWav (input, testClip (clip.channels)));

        std::map<juce::String, juce::AudioBuffer<float>> references;

        for (const auto& setting : settings)
        {
            SCOPED_TRACE (clip.plugin->name + ", " + setting.name);

            const auto referenceFile = scratch.folder.getNonexistentChildFile ("reference", ".wav");
            juce::StringArray command { renderTool().getFullPathName() };

            if (setting.preset.isNotEmpty())
                command.addArray ({ "--preset", setting.preset });

            for (const auto& [symbol, value] : setting.values)
                command.addArray ({ "--set", symbol + "=" + juce::String (value) });

            command.addArray ({ "--quiet", input.getFullPathName(), referenceFile.getFullPathName(), "--bits", "32f" });
            const auto render = runTool (command, {}, scratch.folder);
            ASSERT_EQ (render.exitCode, 0) << render.output;

            juce::String problem;
            const auto reference = AudacitySession::readAudio (referenceFile, problem);
            ASSERT_TRUE (reference) << problem;
            references[setting.name] = *reference;

            const auto preset = setting.preset.isNotEmpty() ? AudacitySession::factoryPreset (setting.preset)
                                                            : AudacitySession::userPreset (juce::String ("orvane ") + setting.name);
            const auto result = audacity.process (input, clip.channels, effect, preset, problem);
            ASSERT_TRUE (result) << problem << "\n"
                                 << audacity.diagnostics();

            ASSERT_EQ (result->getNumChannels(), clip.channels);
            EXPECT_EQ (result->getNumSamples(), clipSamples) << "Audacity changed the clip's length";

            const auto match = align (*result, *reference, 8192, 0);
            std::cout << clip.plugin->name << ", " << setting.name << ": " << describe (match) << std::endl;
            EXPECT_GE (match.lag, 0) << describe (match);
            EXPECT_NEAR (match.levelDb, 0.0, 0.1) << describe (match);
            EXPECT_LE (match.residualDb, -60.0) << describe (match);
        }

        // The settings are far enough apart that one applied in place of another
        // (Audacity keeps an effect's last settings when it ignores new ones) shows.
        EXPECT_GT (std::abs (rmsDb (references["trim"]) - rmsDb (references["defaults"])), 3.0);
        EXPECT_GT (align (references["Lead Vocal"], references["defaults"], 0, 0).residualDb, -30.0);
    }
}
