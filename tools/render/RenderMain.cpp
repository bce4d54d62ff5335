// orvane-render: the channel strip on the command line.

#include "render/OfflineRender.h"
#include "render/RenderOptions.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "processor/ParameterLayout.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Exit statuses: 1 for a failed render, 2 for a command line that does not parse, and 130 for
    // SIGINT or SIGTERM, following the shell convention of 128 plus SIGINT's number 2.
    constexpr int exitRuntimeError = 1;
    constexpr int exitUsageError = 2;
    constexpr int exitInterrupted = 130;

    // Long enough a render that watching a progress bar is worth it.
    constexpr double progressBarMinimumSeconds = 5.0;

    // The temporary output, removed if the render is interrupted. A fixed buffer,
    // because the signal handler may only use async-signal-safe calls.
    char partialPath[4096] = {};

    // Installed for SIGINT and SIGTERM while a render writes. It removes the hidden partial file
    // and leaves through _exit, so no destructors or stdio flushes run; unlink and _exit are
    // async-signal-safe.
    extern "C" void removePartialAndExit (int)
    {
        // An empty path means nothing is being written. Render clears it after each cleanup and
        // after the final rename, so a late signal has nothing to remove.
        if (partialPath[0] != 0)
            ::unlink (partialPath);

        ::_exit (exitInterrupted);
    }

    // Prints the prefixed message to stderr and hands back the status, so callers can write return
    // fail (...) straight from main or render.
    int fail (const juce::String& message, int status = exitRuntimeError)
    {
        std::cerr << "orvane-render: error: " << message << std::endl;
        return status;
    }

    // Formats a linear level in decibels to one decimal, for example 0.5 gives 20·log10 (0.5) =
    // -6.0 dBFS. Zero or a negative value gives -inf instead of taking log10 of it.
    juce::String dbfs (double linear)
    {
        if (linear <= 0.0)
            return "-inf dBFS";

        return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
    }

    // Device and inode numbers catch the same file reached through a link or a different spelling
    // of its path. If either stat fails, for example because the output does not exist yet, it
    // falls back to comparing juce::File paths.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        struct stat sa
        {
        }, sb {};

        if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

        return a == b;
    }

    // The gain-reduction meter parameter is answered with nullptr, like an unknown ID, so it can
    // neither be set with --set nor listed by --list-params.
    juce::RangedAudioParameter* layoutParameter (OrvaneChannelProcessor& processor, const juce::String& id)
    {
        return id == orvane::ParamIDs::compGrMeter ? nullptr : processor.valueTreeState.getParameter (id);
    }

    // Shows a choice parameter as index = name pairs, an on/off parameter as 0/1, and anything
    // else as start .. end with its step.
    juce::String rangeText (const juce::RangedAudioParameter& p)
    {
        const auto& r = p.getNormalisableRange();

        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        {
            juce::StringArray items;

            for (int i = 0; i < choice->choices.size(); ++i)
                items.add (juce::String (i) + " = " + choice->choices[i]);

            return items.joinIntoString (", ");
        }

        if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
            return "0 = Off, 1 = On";

        return juce::String (r.start) + " .. " + juce::String (r.end) + " (step " + juce::String (r.interval) + ")";
    }

    // Sets a parameter from a value in its own units, or from a choice/on-off name.
    juce::String setParameter (OrvaneChannelProcessor& processor, const juce::String& id, const juce::String& text)
    {
        // Returns an empty string on success and the error text otherwise; the value is applied
        // only after every check passes.
        auto* p = layoutParameter (processor, id);

        if (p == nullptr)
            return "unknown parameter ID '" + id + "' (see --list-params)";

        const auto& range = p->getNormalisableRange();
        float plain = 0.0f;
        const auto trimmed = text.trim();
        // Text counts as a number only if it uses nothing but sign, digit, point and exponent
        // characters and has at least one digit. So "-3.5" is numeric, while "On" or "." goes to
        // the name lookup.
        const bool numeric = trimmed.isNotEmpty()
                             && trimmed.retainCharacters ("+-0123456789.eE") == trimmed
                             && trimmed.containsAnyOf ("0123456789");

        if (numeric)
        {
            plain = trimmed.getFloatValue();
        }
        else
        {
            const auto choices = p->getAllValueStrings();
            // The second argument makes the match ignore case. The plain value is the range start
            // plus the index, which assumes choices step by one from the start; for example "on"
            // in Off/On over 0..1 gives 1.0.
            const auto index = choices.indexOf (trimmed, true);

            if (index < 0)
                return "'" + text + "' is not a value for " + id + " (range " + rangeText (*p) + ")";

            plain = range.start + static_cast<float> (index);
        }

        // Out-of-range values are rejected, not clamped. The isfinite test catches input such as
        // "1e999", which passes the character filter but parses to infinity.
        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            return "value " + text + " for " + id + " is outside its range " + rangeText (*p);

        // The host call takes a normalised 0..1 value, so the plain value goes through the
        // parameter's own range mapping first.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        return {};
    }

    // Order matters: the preset first, then each --set in the order given, then --channel. Later
    // settings override the preset, and --channel overrides a --set of the same parameter. The
    // first error stops everything.
    juce::String applySettings (OrvaneChannelProcessor& processor, const RenderOptions& options)
    {
        if (options.preset.isNotEmpty())
        {
            const juce::File presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.preset);

            // A name ending in .orvanepreset, or naming an existing file, is loaded as a preset
            // file. Anything else is looked up as a factory preset name, so a file in the working
            // folder wins over a factory preset of the same name.
            if (options.preset.endsWithIgnoreCase (".orvanepreset") || presetFile.existsAsFile())
            {
                if (! presetFile.existsAsFile())
                    return "cannot find preset file " + options.preset;

                if (! PresetFile::applyText (processor.valueTreeState, presetFile.loadFileAsString()))
                    return "preset file " + options.preset + " is not a valid preset";
            }
            else
            {
                const auto index = FactoryPresets::indexOf (options.preset);

                if (index < 0)
                    return "unknown preset '" + options.preset + "' (see --list-presets)";

                FactoryPresets::apply (processor, processor.valueTreeState, index);
            }
        }

        for (const auto& [id, value] : options.sets)
            if (auto error = setParameter (processor, id, value); error.isNotEmpty())
                return error;

        if (options.channel.has_value())
        {
            // The 1..72 check gives a clear message. The number then also passes through
            // setParameter's own range check.
            constexpr int highestChannel = 72;

            if (*options.channel < 1 || *options.channel > highestChannel)
                return "--channel must be from 1 to 72";

            if (auto error = setParameter (processor, orvane::ParamIDs::tmtChannel, juce::String (*options.channel));
                error.isNotEmpty())
                return error;
        }

        return {};
    }

    void listPresets()
    {
        for (const auto& preset : FactoryPresets::getPresets())
            std::cout << preset.name << "  (" << preset.category << ")\n";
    }

    // Writes one tab-separated line per listable parameter: ID, name, range, default in plain
    // units and as text, and the texts at both ends of the range.
    void listParams (OrvaneChannelProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (p == nullptr || layoutParameter (processor, p->getParameterID()) == nullptr)
                continue;

            const auto defaultPlain = p->convertFrom0to1 (p->getDefaultValue());
            std::cout << p->getParameterID() << "\t" << p->getName (100) << "\t" << rangeText (*p)
                      << "\tdefault " << juce::String (defaultPlain) << " (" << p->getText (p->getDefaultValue(), 100) << ")"
                      << "\ttexts " << p->getText (0.0f, 100) << " .. " << p->getText (1.0f, 100) << "\n";
        }
    }

    juce::AudioFormat* formatForExtension (juce::AudioFormatManager& formats, const juce::File& file)
    {
        // The extension is lowercased, so "Take.WAV" matches. Only these four extensions are
        // accepted, whatever else registerBasicFormats registers.
        const auto ext = file.getFileExtension().toLowerCase();

        if (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac")
            return formats.findFormatForFileExtension (ext);

        return nullptr;
    }

    // Drawn on stderr, and each update starts with a carriage return so it redraws the same line;
    // stdout stays free for the summary.
    class ProgressBar
    {
    public:
        explicit ProgressBar (bool shouldShow) : show (shouldShow) {}

        void update (double fraction)
        {
            if (! show)
                return;

            constexpr int width = 40;
            // For example, a fraction of 0.5 draws 20 '#' and 20 '-' followed by 50%.
            const auto filled = static_cast<int> (fraction * width);
            std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
                      << std::string (static_cast<size_t> (width - filled), '-') << "] "
                      << static_cast<int> (fraction * 100.0) << "%" << std::flush;

            // The newline at completion makes later output start on a fresh line.
            if (fraction >= 1.0)
                std::cerr << "\n";
        }

    private:
        bool show;
    };

    int render (const RenderOptions& options)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto inputFile = cwd.getChildFile (options.inputPath);
        const auto outputFile = cwd.getChildFile (options.outputPath);

        if (! inputFile.existsAsFile())
            return fail ("cannot find input file " + options.inputPath);

        if (sameFile (inputFile, outputFile))
            return fail ("the output " + options.outputPath + " is the input file; refusing to overwrite it");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        auto* inputFormat = formatForExtension (formats, inputFile);

        if (inputFormat == nullptr)
            return fail ("unknown input format '" + inputFile.getFileExtension() + "': use WAV, AIFF or FLAC");

        // The second argument lets the format delete the stream if opening fails; on success the
        // reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (inputFormat->createReaderFor (inputFile.createInputStream().release(), true));

        if (reader == nullptr)
            return fail ("cannot read " + options.inputPath + ": not a readable " + inputFormat->getFormatName() + " file");

        if (reader->numChannels < 1 || reader->numChannels > 2)
            return fail (options.inputPath + " has " + juce::String (reader->numChannels)
                         + " channels; only mono and stereo files are supported");

        // An output extension outside the four supported ones falls back to the input's format, so
        // a FLAC input written to "out.raw" is still FLAC.
        auto* outputFormat = formatForExtension (formats, outputFile);

        if (outputFormat == nullptr)
            outputFormat = inputFormat;

        // "32f" means 32-bit float and is allowed only for WAV. Other values are parsed as
        // integers, for example "24" gives 24, and checked against what the format can store.
        const bool floatOutput = options.bits == "32f";
        const auto bitDepth = floatOutput ? 32 : options.bits.getIntValue();

        if (floatOutput && dynamic_cast<juce::WavAudioFormat*> (outputFormat) == nullptr)
            return fail ("--bits 32f needs a WAV output");

        if (! outputFormat->getPossibleBitDepths().contains (bitDepth))
            return fail (outputFormat->getFormatName() + " cannot store " + options.bits + "-bit samples");

        OrvaneChannelProcessor processor;

        if (auto error = applySettings (processor, options); error.isNotEmpty())
            return fail (error);

        if (! outputFile.getParentDirectory().isDirectory())
            return fail ("the output folder " + outputFile.getParentDirectory().getFullPathName() + " does not exist");

        // Everything is written to a hidden file beside the output and renamed at the
        // end, so a failed or interrupted render never leaves a truncated output.
        const auto partial = outputFile.getSiblingFile ("." + outputFile.getFileName() + ".partial-"
                                                        + juce::String (static_cast<int> (::getpid())));
        // The path is copied into the fixed buffer before the handlers are installed, so a signal
        // never sees it half written; copyToUTF8 truncates to the buffer size.
        partial.getFullPathName().copyToUTF8 (partialPath, sizeof (partialPath));
        std::signal (SIGINT, removePartialAndExit);
        std::signal (SIGTERM, removePartialAndExit);

        // Deletes the partial file and clears the handler's path before reporting, so no failure
        // path leaves a hidden file behind.
        auto cleanUp = [&] (const juce::String& message) {
            partial.deleteFile();
            partialPath[0] = 0;
            return fail (message);
        };

        auto stream = std::make_unique<juce::FileOutputStream> (partial);

        if (! stream->openedOk())
            return cleanUp ("cannot write to " + outputFile.getParentDirectory().getFullPathName());

        // The unique_ptr keeps the stream until a writer exists and releases it only once the
        // writer has taken ownership.
        std::unique_ptr<juce::AudioFormatWriter> writer (outputFormat->createWriterFor (stream.get(), reader->sampleRate,
                                                                                        reader->numChannels, bitDepth, {}, 0));

        if (writer == nullptr)
            return cleanUp (outputFormat->getFormatName() + " cannot write " + juce::String (reader->numChannels)
                            + " channels at " + juce::String (reader->sampleRate) + " Hz");

        stream.release(); // the writer owns it now

        const auto duration = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
        // The bar appears only when not quiet, when stderr is a terminal, and when the input lasts
        // longer than five seconds.
        ProgressBar bar (! options.quiet && ::isatty (STDERR_FILENO) != 0 && duration > progressBarMinimumSeconds);
        RenderSummary summary;

        const auto error = OfflineRender::run (
            processor, *reader, *writer, [&] (double f) { bar.update (f); }, summary);
        // Destroying the writer finishes and closes the file before the error check and the
        // rename.
        writer.reset();

        if (error.isNotEmpty())
            return cleanUp (error);

        // The rename is the one step that makes the output appear. Once it succeeds the hidden
        // name is gone, so clearing the path keeps the handler from acting on it.
        if (! partial.moveFileTo (outputFile))
            return cleanUp ("cannot move the finished render to " + options.outputPath);

        partialPath[0] = 0;

        if (! options.quiet)
        {
            // The speed is audio time divided by processing time, with processing time floored at
            // one microsecond against division by zero; for example 60 s of audio in 2 s prints
            // 30x realtime.
            const auto audioSeconds = static_cast<double> (summary.frames) / summary.sampleRate;
            std::cout << inputFile.getFileName() << " -> " << outputFile.getFileName()
                      << ": in peak " << dbfs (summary.inputPeak) << ", RMS " << dbfs (summary.inputRms)
                      << " | out peak " << dbfs (summary.outputPeak) << ", RMS " << dbfs (summary.outputRms)
                      << " | max GR " << juce::String (summary.largestGainReductionDb, 1) << " dB"
                      << " | latency " << summary.latencySamples << " samples compensated"
                      << " | " << juce::String (audioSeconds, 1) << " s in " << juce::String (summary.seconds, 2) << " s ("
                      << juce::String (juce::roundToInt (audioSeconds / std::max (summary.seconds, 1.0e-6))) << "x realtime)" << std::endl;
        }

        return 0;
    }
}

// Arguments are converted from UTF-8, and parse errors exit with status 2. Every action except
// render finishes without opening any audio file.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;

    if (auto error = options.parse (args); error.isNotEmpty())
        return fail (error, exitUsageError);

    switch (options.action)
    {
        case RenderOptions::Action::help:
            std::cout << RenderOptions::usage();
            return 0;

        case RenderOptions::Action::version:
            std::cout << "orvane-render " << JucePlugin_VersionString << " (Orvane Channel by TIRREL Audio)\n";
            return 0;

        case RenderOptions::Action::listPresets:
            listPresets();
            return 0;

        case RenderOptions::Action::listParams:
        {
            // A processor is built only so its parameter layout can be read.
            OrvaneChannelProcessor processor;
            listParams (processor);
            return 0;
        }

        case RenderOptions::Action::render:
            break;
    }

    return render (options);
}
