// orvane-snapshot: draws the editor, without a display, into a PNG file, after
// playing an audio file through the processor so that the meters, the VU needle,
// the spectra and the gain-reduction history show a moment of real use.

#include "editor/OrvaneChannelEditor.h"
#include "presets/FactoryPresets.h"
#include "processor/OrvaneChannelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    constexpr const char* usage =
        "Usage: orvane-snapshot [--preset NAME] [--play AUDIO] [--compact] [--size PERCENT] OUTPUT.png\n"
        "  --preset NAME    apply a factory preset first (its name shows on the preset button)\n"
        "  --play AUDIO     play this audio file through the strip before drawing\n"
        "  --compact        draw the compact view\n"
        "  --size PERCENT   the UI size, 100 to 200 (default 100)\n";

    // Filled by parse: an empty preset means none, a default-constructed audio File means nothing
    // is played, and size goes to applyUiSize as given.
    struct Options
    {
        juce::String preset, output;
        juce::File audio;
        bool compact = false;
        int size = 100;
    };

    // Options that take a value match only when another argument follows, so a trailing "--preset"
    // reaches the last branch and fails. The first non-option argument becomes the output, and a
    // second one or any unknown option fails the parse, as does a missing output.
    bool parse (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
            const auto hasValue = i + 1 < argc;

            if (arg == "--preset" && hasValue)
                options.preset = juce::CharPointer_UTF8 (argv[++i]);
            else if (arg == "--play" && hasValue)
                options.audio = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[++i]));
            else if (arg == "--size" && hasValue)
                options.size = juce::String (argv[++i]).getIntValue();
            else if (arg == "--compact")
                options.compact = true;
            else if (! arg.startsWith ("--") && options.output.isEmpty())
                options.output = arg;
            else
                return false;
        }

        return options.output.isNotEmpty();
    }

    // Case-insensitive search returning the index of the first matching factory preset, or -1.
    int presetIndex (const juce::String& name)
    {
        const auto presets = FactoryPresets::getPresets();

        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name.equalsIgnoreCase (name))
                return static_cast<int> (i);

        return -1;
    }

    // Plays the file through the processor in steps of one editor tick, letting
    // the editor and its displays take each tick as their timers would.
    bool play (const juce::File& file, OrvaneChannelProcessor& processor, OrvaneChannelEditor& editor)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return false;

        const auto sampleRate = reader->sampleRate;
        constexpr double tickSeconds = 0.033;
        // At 48000 Hz one tick is 1584 samples.
        const auto tick = static_cast<int> (sampleRate * tickSeconds);

        // Preparing with the tick as block size means each processBlock call below gets exactly
        // one tick.
        processor.prepareToPlay (sampleRate, tick);
        // Always two channels; a mono file's left channel is copied into the right one at each
        // step.
        juce::AudioBuffer<float> buffer (2, tick);
        juce::MidiBuffer midi;

        // Only whole ticks play: 100000 samples at 48 kHz give 63 ticks (99792 samples) and the
        // last 208 are not played.
        for (juce::int64 position = 0; position + tick <= reader->lengthInSamples; position += tick)
        {
            reader->read (&buffer, 0, tick, position, true, true);

            if (reader->numChannels == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, tick);

            processor.processBlock (buffer, midi);
            // The timers are driven by hand, one call each per tick, after the block they display
            // has been processed.
            editor.timerCallback();
            editor.page.eqDisplay.timerCallback();
            editor.page.grHistory.timerCallback();

            // Captions that flash a changed value fade back to their names.
            for (auto* child : editor.page.getChildren())
                if (auto* knob = dynamic_cast<LabeledKnob*> (child); knob != nullptr && knob->isFading())
                    knob->timerCallback();
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << usage;
        // Usage errors exit with 2, runtime failures with 1.
        return 2;
    }

    // JUCE's GUI support must be initialised before the processor and editor are built, and it
    // outlives both because it is declared first.
    const juce::ScopedJuceInitialiser_GUI juce;
    OrvaneChannelProcessor processor;
    OrvaneChannelEditor editor (processor);

    if (options.preset.isNotEmpty())
    {
        const auto index = presetIndex (options.preset);

        if (index < 0)
        {
            std::cerr << "orvane-snapshot: error: no factory preset named \"" << options.preset << "\"\n";
            return 1;
        }

        // Loaded through the toolbar entry, so the preset button shows the name as the usage text
        // promises.
        editor.toolbar.loadEntry (index);
    }

    // toggleCompact flips the view, so it is called only when the current state differs from the
    // one asked for.
    if (options.compact != editor.isCompact())
        editor.toggleCompact();

    // The snapshot takes the editor's local bounds, so the image size follows whatever this sets.
    editor.applyUiSize (options.size);

    // A default File means --play was not given, and then nothing is played.
    if (options.audio != juce::File() && ! play (options.audio, processor, editor))
    {
        std::cerr << "orvane-snapshot: error: cannot read " << options.audio.getFullPathName() << "\n";
        return 1;
    }

    // The image is clipped to the editor's bounds and drawn at scale 1.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.output);
    // FileOutputStream appends to an existing file, so any old file is deleted first to avoid
    // writing after its contents.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "orvane-snapshot: error: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    // On success prints the full path and the pixel size of the image.
    std::cout << file.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}
