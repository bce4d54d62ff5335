// orvane-snapshot run as a user runs it: the editor drawn into a PNG file.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "render/ToolRun.h"

namespace
{
    // Launches the tool named by ORVANE_SNAPSHOT_TOOL with these arguments and collects its exit
    // code and output.
    tooltest::ToolResult snapshot (const juce::StringArray& args)
    {
        return tooltest::runTool (ORVANE_SNAPSHOT_TOOL, args);
    }

    juce::File scratch (const juce::String& name)
    {
        // Every test uses this one fixed folder under the temporary directory.
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvane-snapshot-test").getChildFile (name);
    }
}

TEST (SnapshotTool, DrawsTheEditorAtTheAskedViewAndSizeAfterPlayingAudio)
{
    // Two seconds of a 100 Hz tone, played through the strip before drawing.
    const auto audio = scratch ("tone.wav");
    audio.getParentDirectory().createDirectory();
    // Deleting first matters because a FileOutputStream appends to an existing file.
    audio.deleteFile();
    {
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> tone (1, static_cast<int> (2 * rate));

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / rate)));

        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (audio);
        // A mono 24-bit WAV. The writer's destruction at the end of this block finishes the file
        // before the tool reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

    const auto picture = scratch ("editor.png");
    // The tool plays the file through the kick preset, then draws the compact view at 125 % into
    // the PNG.
    const auto run = snapshot ({ "--preset", "kick", "--play", audio.getFullPathName(), "--compact", "--size", "125",
                                 picture.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1905); // 1524 x 404 at 125 %
    EXPECT_EQ (image.getHeight(), 505);

    // The brand in the accent green at the header's left, scaled by 1.25.
    int brand = 0;
    // Counts pixels exactly equal to the accent colour in the header's left part; more than 100
    // shows the brand was drawn there.
    for (int y = 0; y < 85; ++y)
        for (int x = 20; x < 257; ++x)
            if (image.getPixelAt (x, y) == juce::Colour (0xff4fae78))
                ++brand;

    EXPECT_GT (brand, 100);
    // An empty child name gives the folder itself, so this removes everything the test wrote.
    scratch ({}).deleteRecursively();
}

TEST (SnapshotTool, RefusesWhatItCannotDo)
{
    const auto picture = scratch ("never.png");
    const struct
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    } cases[] {
        { {}, 2, "Usage" },
        { { "--size" }, 2, "Usage" },
        { { "--preset", "No Such Preset", picture.getFullPathName() }, 1, "no factory preset" },
        { { "--play", "/nonexistent/audio.wav", picture.getFullPathName() }, 1, "cannot read" },
        { { "/nonexistent/folder/out.png" }, 1, "cannot write" },
    };

    for (const auto& c : cases)
    {
        const auto run = snapshot (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }

    // No failing case may leave the picture behind.
    EXPECT_FALSE (picture.exists());
}
