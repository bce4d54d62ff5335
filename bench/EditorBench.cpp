// orvane-editor-bench: what the editor costs in real use, in a real window.
//
//   opening  time from constructing the editor to the end of its first complete
//            paint, at 100 % and 200 %, for the first and the second editor of a
//            process (each size measured in a fresh process of its own);
//   playing  CPU time of the message thread while audio plays through the
//            processor at real-time speed on another thread, with the editor
//            closed and open at 100 % and 200 %, full and compact, and the
//            longest single paint;
//   memory   resident memory added by one open editor, and after 50 open/close
//            cycles.
//
// It needs an X display: scripts/bench-editor runs it on a private Xvfb.

#include "editor/EmbeddedImages.h"
#include "editor/OrvaneChannelEditor.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <X11/Xlib.h>

// Under callgrind (--collect-atstart=no) only the measured seconds are counted,
// not the start-up and the decoding; outside valgrind the macro does nothing.
#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define ORVANE_TOGGLE_PROFILER_COLLECTION() CALLGRIND_TOGGLE_COLLECT
#else
 #define ORVANE_TOGGLE_PROFILER_COLLECTION()
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace juce
{
    // The framework's own step of its message loop (Linux).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // 10 ms

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // CPU time (user and system) of the calling thread, in milliseconds.
    double threadCpuMs()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return (static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0)
               + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    }

    // Memory the program holds through malloc, in MiB: unlike the resident
    // size it does not count freed blocks the allocator keeps for reuse, so a
    // leak shows in it and fragmentation does not.
    double allocatedMiB()
    {
        return static_cast<double> (mallinfo2().uordblks) / (1024.0 * 1024.0);
    }

    // Resident memory of the process, in MiB.
    double residentMiB()
    {
        long pages = 0, resident = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }

    // Runs the message loop for this long, sleeping while nothing is due, as a
    // host's message thread does: an alarm timer ends the wait.
    void pump (double milliseconds)
    {
        struct Alarm : juce::Timer
        {
            void timerCallback() override
            {
                rang = true;
                stopTimer();
            }

            bool rang = false;
        } alarm;

        alarm.startTimer (juce::jmax (1, static_cast<int> (milliseconds)));

        while (! alarm.rang)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    int ignoreXError (::Display*, XErrorEvent*) { return 0; }

    //==============================================================================
    // Times every paint of the window: the peer asks the window's look-and-feel for
    // a graphics context when a paint starts, and the window's paintOverChildren is
    // the last thing a paint does.
    struct PaintClock : juce::LookAndFeel_V4
    {
        std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                              juce::Point<int> origin,
                                                                              const juce::RectangleList<int>& initialClip) override
        {
            started = nowMs();

            for (const auto& r : initialClip)
                pixelsPainted += static_cast<double> (r.getWidth()) * r.getHeight();

            return LookAndFeel_V4::createGraphicsContext (imageToRenderOn, origin, initialClip);
        }

        double started = 0, pixelsPainted = 0;
    };

    // The top-level window: holds the editor at its size, as a host's plug-in
    // window does, and records when each paint ends.
    struct Window : juce::Component,
                    juce::ComponentListener
    {
        explicit Window (juce::AudioProcessorEditor& e) : editor (e)
        {
            setLookAndFeel (&clock);
            setOpaque (true);
            addAndMakeVisible (editor);
            editor.addComponentListener (this);
            setSize (editor.getWidth(), editor.getHeight());
            addToDesktop (0);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        ~Window() override
        {
            editor.removeComponentListener (this);
            removeChildComponent (&editor);
            setLookAndFeel (nullptr);
        }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                setSize (editor.getWidth(), editor.getHeight());
        }

        void paintOverChildren (juce::Graphics&) override
        {
            const auto took = nowMs() - clock.started;
            longestPaintMs = juce::jmax (longestPaintMs, took);
            paintingMs += took;
            ++paints;
            lastPaintEnded = nowMs();
        }

        // Waits until a paint has ended after the given moment; returns its end.
        double waitForPaintAfter (double moment, double timeoutMs = 10000.0)
        {
            const auto end = nowMs() + timeoutMs;

            while (lastPaintEnded < moment && nowMs() < end)
                pump (1);

            return lastPaintEnded;
        }

        juce::AudioProcessorEditor& editor;
        PaintClock clock;
        double longestPaintMs = 0, lastPaintEnded = 0, paintingMs = 0;
        int paints = 0;
    };

    //==============================================================================
    // Noise with a decaying low thump every 250 ms, played at real-time speed, so
    // that every meter, the needle, the spectra and the history move.
    class Player
    {
    public:
        explicit Player (OrvaneChannelProcessor& p) : processor (p)
        {
            thread = std::thread ([this] { run(); });
        }

        ~Player()
        {
            running = false;
            thread.join();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (1);
            constexpr long beat = static_cast<long> (sampleRate / 4);
            constexpr double thumpHz = 60.0, thumpDecaySeconds = 0.03;
            auto next = std::chrono::steady_clock::now();

            while (running.load())
            {
                for (int i = 0; i < blockSize; ++i, ++position)
                {
                    const auto t = static_cast<double> (position % beat) / sampleRate;
                    const auto thump = 0.8 * std::exp (-t / thumpDecaySeconds) * std::sin (juce::MathConstants<double>::twoPi * thumpHz * t);

                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, static_cast<float> (thump) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
                }

                processor.processBlock (buffer, midi);
                next += std::chrono::microseconds (static_cast<long> (1.0e6 * blockSize / sampleRate));
                std::this_thread::sleep_until (next);
            }
        }

        OrvaneChannelProcessor& processor;
        std::atomic<bool> running { true };
        std::thread thread;
        long position = 0;
    };

    void setParameter (OrvaneChannelProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    //==============================================================================
    // Opens one editor at the size and returns the milliseconds to its first
    // complete paint.
    double openOnce (OrvaneChannelProcessor& processor, int percent, double& constructionMs)
    {
        const auto start = nowMs();
        OrvaneChannelEditor editor (processor);
        constructionMs = nowMs() - start;
        editor.applyUiSize (percent);
        Window window (editor);
        window.repaint();
        const auto painted = window.waitForPaintAfter (start);
        return painted - start;
    }

    // Where opening goes: each image decoded alone, on this thread, uncached.
    void measureDecoding()
    {
        double total = 0;

        for (const auto* name : { "knob_strip_main.png", "knob_strip_gain.png", "knob_strip_freq.png", "knob_strip_other.png",
                                  "panel_bg.png", "panel_bg_compact.png", "vu_face.png", "vu_bezel.png" })
        {
            int size = 0;
            const auto* data = findEmbeddedFile (name, size);
            const auto start = nowMs();
            const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
            const auto took = nowMs() - start;
            total += took;
            std::cout << "decoding " << name << " (" << image.getWidth() << " x " << image.getHeight() << ", "
                      << size / 1024 << " KiB): " << juce::roundToInt (took) << " ms" << std::endl;
        }

        std::cout << "decoding all, one after another: " << juce::roundToInt (total) << " ms" << std::endl;
    }

    int measureOpening (int percent)
    {
        OrvaneChannelProcessor processor;
        double firstConstruction = 0, secondConstruction = 0;
        const auto first = openOnce (processor, percent, firstConstruction);
        pump (200);
        const auto second = openOnce (processor, percent, secondConstruction);
        std::cout << "opening " << percent << " %: first " << juce::roundToInt (first) << " ms (constructor "
                  << juce::roundToInt (firstConstruction) << " ms), second " << juce::roundToInt (second)
                  << " ms (constructor " << juce::roundToInt (secondConstruction) << " ms)" << std::endl;
        return 0;
    }

    //==============================================================================
    // percent 0 measures every size and view; otherwise only this one, for a
    // profiler to look at.
    void measurePlaying (double seconds, int onlyPercent = 0, bool onlyCompact = false)
    {
        OrvaneChannelProcessor processor;
        setParameter (processor, orvane::ParamIDs::compOn, 1.0f);
        setParameter (processor, orvane::ParamIDs::compThresh, -30.0f);
        processor.prepareToPlay (sampleRate, blockSize);
        Player player (processor);

        const auto measure = [seconds] (const char* what, Window* window) {
            pump (1000); // let the displays fill before measuring
            ORVANE_TOGGLE_PROFILER_COLLECTION();
            const auto cpuBefore = threadCpuMs();
            const auto wallBefore = nowMs();
            const auto paintsBefore = window != nullptr ? window->paints : 0;
            const auto pixelsBefore = window != nullptr ? window->clock.pixelsPainted : 0.0;
            const auto paintingBefore = window != nullptr ? window->paintingMs : 0.0;

            if (window != nullptr)
                window->longestPaintMs = 0;

            // One-second windows: on a shared virtual machine a neighbour's burst
            // can inflate a window now and then, and the median ignores it.
            std::vector<double> windows;

            for (int i = 0; i < juce::jmax (1, juce::roundToInt (seconds)); ++i)
            {
                const auto windowCpu = threadCpuMs();
                const auto windowWall = nowMs();
                pump (1000.0);
                windows.push_back (100.0 * (threadCpuMs() - windowCpu) / (nowMs() - windowWall));
            }

            ORVANE_TOGGLE_PROFILER_COLLECTION();
            const auto cpu = threadCpuMs() - cpuBefore;
            const auto wall = nowMs() - wallBefore;
            std::sort (windows.begin(), windows.end());

            std::cout << "playing, " << what << ": message thread " << juce::String (windows[windows.size() / 2], 2)
                      << " % of one core (median of " << static_cast<int> (windows.size()) << " one-second windows; mean "
                      << juce::String (100.0 * cpu / wall, 2) << " %)";

            if (window != nullptr)
                std::cout << ", " << (window->paints - paintsBefore) << " paints of "
                          << juce::String ((window->clock.pixelsPainted - pixelsBefore) / (wall / 1000.0) / 1.0e6, 1)
                          << " Mpixel/s (painting " << juce::String (100.0 * (window->paintingMs - paintingBefore) / wall, 2)
                          << " %), longest " << juce::String (window->longestPaintMs, 1) << " ms";

            std::cout << std::endl;
        };

        if (onlyPercent == 0)
            measure ("editor closed", nullptr);

        for (const auto percent : { 100, 200 })
        {
            for (const auto compact : { false, true })
            {
                if (onlyPercent != 0 && (percent != onlyPercent || compact != onlyCompact))
                    continue;

                OrvaneChannelEditor editor (processor);

                if (editor.isCompact() != compact)
                    editor.toggleCompact();

                editor.applyUiSize (percent);
                Window window (editor);
                const auto what = juce::String (percent) + " % " + (compact ? "compact" : "full");
                measure (what.toRawUTF8(), &window);
            }
        }
    }

    //==============================================================================
    void measureMemory (int cycles)
    {
        OrvaneChannelProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        Player player (processor);
        pump (300);

        const auto openAndClose = [&processor] (double holdMs) {
            OrvaneChannelEditor editor (processor);
            Window window (editor);
            window.waitForPaintAfter (nowMs() - 1.0);
            pump (holdMs);
        };

        const auto before = residentMiB();
        double whileOpen = 0;
        {
            OrvaneChannelEditor editor (processor);
            Window window (editor);
            window.waitForPaintAfter (nowMs() - 1.0);
            pump (500);
            whileOpen = residentMiB();
        }
        pump (300);
        const auto afterFirst = residentMiB();
        const auto allocatedAfterFirst = allocatedMiB();

        for (int i = 1; i < cycles; ++i)
            openAndClose (50);

        pump (300);
        const auto afterAll = residentMiB();
        const auto allocatedAfterAll = allocatedMiB();

        std::cout << "memory: " << juce::String (before, 1) << " MiB before, +" << juce::String (whileOpen - before, 1)
                  << " MiB with one editor open, " << juce::String (afterFirst, 1) << " MiB after closing it, "
                  << juce::String (afterAll, 1) << " MiB after " << cycles << " open/close cycles ("
                  << juce::String (afterAll - afterFirst, 1) << " MiB more than after the first); allocated through malloc: "
                  << juce::String (allocatedAfterFirst, 1) << " MiB after the first, " << juce::String (allocatedAfterAll, 1)
                  << " MiB after all (" << juce::String (allocatedAfterAll - allocatedAfterFirst, 2) << " MiB more)" << std::endl;
    }

    // Runs this program again for one measurement, so that it starts in a
    // fresh process, and passes its output on.
    bool runChild (const juce::StringArray& arguments)
    {
        juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess child;

        if (! child.start (command))
            return false;

        std::cout << child.readAllProcessOutput() << std::flush;
        return child.getExitCode() == 0;
    }
}

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    // Xlib's default handler ends the process on errors that are harmless here
    // (atoms that only a window manager creates).
    XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI juce;

    if (args.size() == 2 && args[0] == "--opening")
        return measureOpening (args[1].getIntValue());

    // Decoding time of PNG files on disk, for choosing how the art is encoded.
    if (args.size() >= 2 && args[0] == "--decode")
    {
        for (int i = 1; i < args.size(); ++i)
        {
            const auto start = nowMs();
            const auto image = juce::ImageFileFormat::loadFrom (juce::File (args[i]));
            std::cout << args[i] << ": " << image.getWidth() << " x " << image.getHeight() << ", "
                      << juce::roundToInt (nowMs() - start) << " ms" << std::endl;
        }

        return 0;
    }

    // One size and view only, for a profiler: --playing 100 full|compact
    if (args.size() >= 3 && args[0] == "--playing")
    {
        measurePlaying (args.size() >= 5 ? args[4].getDoubleValue() : 10.0, args[1].getIntValue(), args[2] == "compact");
        return 0;
    }

    if (args.size() == 2 && args[0] == "--memory")
    {
        measureMemory (args[1].getIntValue());
        return 0;
    }

    auto seconds = 10.0;
    auto cycles = 50;

    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--seconds")
            seconds = args[i + 1].getDoubleValue();
        else if (args[i] == "--cycles")
            cycles = args[i + 1].getIntValue();
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "orvane-editor-bench: no X display (run it through scripts/bench-editor)\n";
        return 1;
    }

    std::cout << "load before: " << juce::File ("/proc/loadavg").loadFileAsString().trim() << std::endl;

    measureDecoding();
    const auto openingOk = runChild ({ "--opening", "100" }) && runChild ({ "--opening", "200" });
    measurePlaying (seconds);
    const auto memoryOk = runChild ({ "--memory", juce::String (cycles) });
    return openingOk && memoryOk ? 0 : 1;
}
