// The LV2 bundle's description as hosts read it, before they load any code:
// through lilv (its lv2info tool, what Ardour, jalv and Audacity read with) and
// against the LV2 vocabularies with sord_validate.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <set>

namespace
{
    // The stereo plug-in's URI comes from the build; the mono plug-in's URI is derived by
    // appending "-mono", and the editor's URI is later expected to be the stereo URI plus ":UI".
    const juce::String stereoUri = ORVANE_LV2_URI;
    const juce::String monoUri = stereoUri + "-mono";

    /** Runs a program with its arguments; returns its standard output and error. */
    juce::String run (const juce::StringArray& command, int timeoutMs = 30000)
    {
        juce::ChildProcess process;

        // If the program cannot be started the result is an empty string, so every later check on
        // the output fails instead of the test crashing.
        if (! process.start (command))
            return {};

        // Reads until the child closes its output, so the wait below only reaps the finished
        // process.
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        return output;
    }

    bool installed (const char* tool)
    {
        // Only /usr/bin is checked, not PATH; a tool installed elsewhere makes the dependent tests
        // skip.
        return juce::File ("/usr/bin").getChildFile (tool).existsAsFile();
    }

    /** One port as lv2info prints it. */
    struct Port
    {
        juce::String symbol, name, designation;
        juce::StringArray types, properties;
        std::map<float, juce::String> scalePoints;
        // Fields that lv2info never prints stay NaN, so any comparison with them is false and a
        // missing range or default fails the checks.
        float minimum = NAN, maximum = NAN, defaultValue = NAN;
    };

    /** What lv2info prints about a plug-in: its header lines and its ports. */
    struct PluginInfo
    {
        juce::String text;
        std::vector<Port> ports;

        // Linear search by symbol; returns a pointer into ports, valid only while info lives.
        const Port* find (const juce::String& symbol) const
        {
            for (const auto& p : ports)
                if (p.symbol == symbol)
                    return &p;

            return nullptr;
        }

        juce::String header (const juce::String& key) const
        {
            // Matches a tab before the key, so "\tName:" finds the plug-in's header line, which is
            // printed before any port's own "Name:" line; the value runs to the end of that line,
            // trimmed.
            return text.fromFirstOccurrenceOf ("\t" + key + ":", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        }
    };

    PluginInfo lv2info (const juce::String& uri)
    {
        // lilv finds the bundle and the LV2 vocabularies (for the class names) on LV2_PATH.
        const auto path = juce::File (ORVANE_LV2_BUNDLE).getParentDirectory().getFullPathName() + ":/usr/lib/lv2";
        PluginInfo info;
        // LV2_PATH is set through env for the child only, so the test process's own environment is
        // left unchanged.
        info.text = run ({ "env", "LV2_PATH=" + path, "lv2info", uri });

        // Stays null until the first "Port N:" line, so the header lines above the ports are not
        // parsed as port fields.
        Port* port = nullptr;
        // Names the multi-line list the following lines continue ("type", "properties" or
        // "scale"), or is empty when no list is open.
        juce::String list;

        for (const auto& raw : juce::StringArray::fromLines (info.text))
        {
            const auto line = raw.trim();

            if (line.startsWith ("Port ") && line.endsWithChar (':'))
            {
                // Each "Port N:" line starts a new entry; the pointer is reset here every time, so
                // it always refers to the last element even after the vector grows.
                port = &info.ports.emplace_back();
                list.clear();
                continue;
            }

            if (port == nullptr || line.isEmpty())
                continue;

            const auto key = line.upToFirstOccurrenceOf (":", false, false);
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            // Scale points sit three tabs deep under "Scale Points:", for example `1.000000 =
            // "Air"`, which stores scalePoints[1.0f] = "Air": the number before " =" is the key
            // and the text between the first and last quote is the label.
            if (raw.startsWith ("\t\t\t") && list == "scale")
                port->scalePoints[line.upToFirstOccurrenceOf (" =", false, false).getFloatValue()] =
                    line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
            else if (key == "Type")
            {
                // Further URI lines after this one are added to the port's types until another key
                // closes the list.
                list = "type";
                port->types.add (value);
            }
            else if (key == "Properties")
            {
                list = "properties";
                port->properties.add (value);
            }
            else if (key == "Scale Points")
                list = "scale";
            else if (key == "Symbol")
            {
                // A Symbol line closes any open list, so its value is never taken for a
                // continuation.
                list.clear();
                port->symbol = value;
            }
            else if (key == "Name")
                port->name = value;
            else if (key == "Designation")
                port->designation = value;
            else if (key == "Minimum")
                port->minimum = value.getFloatValue();
            else if (key == "Maximum")
                port->maximum = value.getFloatValue();
            else if (key == "Default")
                port->defaultValue = value.getFloatValue();
            else if (! line.contains (":") || line.startsWith ("http"))
            {
                // A continuation line of the current list.
                if (list == "type")
                    port->types.add (line);
                else if (list == "properties")
                    port->properties.add (line);
            }
        }

        return info;
    }

    // Prefixes of the LV2 core and port-properties vocabularies; a bare property or designation
    // name is appended to one of them to form the full URI that lv2info prints.
    constexpr const char* lv2 = "http://lv2plug.in/ns/lv2core#";
    constexpr const char* pprop = "http://lv2plug.in/ns/ext/port-props#";
} // namespace

TEST (LV2Bundle, PassesTheValidatorOfTheLV2Vocabularies)
{
    if (! installed ("sord_validate"))
        GTEST_SKIP() << "sord_validate (Debian's sordi) is not installed";

    // Every vocabulary the description uses, from Debian's lv2-dev, with the bundle.
    juce::StringArray files;

    // Takes every bundle folder that has a manifest and no hyphen in its name; the hyphenated
    // vocabularies the description needs are added by name below.
    for (const auto& folder : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
        if (folder.getChildFile ("manifest.ttl").existsAsFile() && folder.getFileName().containsChar ('-') == false)
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.ttl"))
                files.add (f.getFullPathName());

    // addIfNotAlreadyThere keeps a file from being passed twice when a folder is already covered
    // above.
    for (const auto& folder : { "port-groups.lv2", "port-props.lv2", "buf-size.lv2", "instance-access.lv2", "resize-port.lv2" })
        for (const auto& f : juce::File ("/usr/lib/lv2").getChildFile (folder).findChildFiles (juce::File::findFiles, false, "*.ttl"))
            files.addIfNotAlreadyThere (f.getFullPathName());

    // Fewer than 11 vocabulary files means the system vocabularies are absent, so the validation
    // would prove nothing.
    ASSERT_GT (files.size(), 10) << "the LV2 vocabularies (lv2-dev) are missing";

    for (const auto* name : { "manifest.ttl", "orvane_channel.ttl", "presets.ttl" })
        files.add (juce::File (ORVANE_LV2_BUNDLE).getChildFile (name).getFullPathName());

    // The program name goes first so that the list becomes the full command line: sord_validate
    // followed by every file.
    files.insert (0, "sord_validate");
    const auto report = run (files);
    // Only the first 4000 characters of the report are printed on failure, to keep the log
    // readable.
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report.substring (0, 4000);
}

TEST (LV2Bundle, LilvSeesBothPlugInsWithEveryControlAndTheirRanges)
{
    if (! installed ("lv2info"))
        GTEST_SKIP() << "lv2info (Debian's lilv-utils) is not installed";

    // The rows of the parameter table, written out here: symbol, name, range,
    // default and how a host should show it.
    const struct
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* property; // a port property the port must have, or ""
    } rows[] = {
        { "inputGain", "Input Trim", -12.0f, 24.0f, 0.0f, "" },
        { "polarity", "Polarity", 0.0f, 1.0f, 0.0f, "toggled" },
        { "outputGain", "Output Trim", -60.0f, 10.0f, 0.0f, "" },
        { "hpfFreq", "HPF", 20.0f, 250.0f, 20.0f, "logarithmic" },
        { "eqOn", "EQ On", 0.0f, 1.0f, 1.0f, "toggled" },
        { "mfFreq", "MF Freq", 220.0f, 7000.0f, 1000.0f, "logarithmic" },
        { "compThresh", "Comp Threshold", -30.0f, 20.0f, 20.0f, "" },
        { "compRelease", "Comp Release", 50.0f, 500.0f, 200.0f, "" },
        { "compScHpf", "Comp SC HPF", 0.0f, 300.0f, 0.0f, "" },
        { "bloomMode", "Bloom", 0.0f, 2.0f, 0.0f, "enumeration" },
        { "silkTexture", "Amount", 0.0f, 100.0f, 30.0f, "" },
        { "tmtChannel", "Channel", 1.0f, 72.0f, 1.0f, "integer" },
        { "stWidth", "Width", 0.0f, 200.0f, 100.0f, "" },
        { "monoMakerHz", "Mono Maker", 20.0f, 500.0f, 20.0f, "logarithmic" },
        { "vuCalibration", "VU Calibration", 0.0f, 2.0f, 0.0f, "enumeration" },
        { "osRealtime", "Oversampling", 0.0f, 3.0f, 1.0f, "notAutomatic" },
        { "osOffline", "Oversampling (Offline)", 0.0f, 4.0f, 0.0f, "notAutomatic" },
    };

    // Runs every check on both plug-ins, with channels giving the number of audio inputs and
    // outputs of each.
    for (const auto& [uri, channels] : { std::pair { stereoUri, 2 }, std::pair { monoUri, 1 } })
    {
        SCOPED_TRACE (uri);
        const auto info = lv2info (uri);
        // Each channel adds one audio input and one output port: 31 + 4 = 35 ports for stereo, 31
        // + 2 = 33 for mono.
        ASSERT_EQ (info.ports.size(), 31u + 2u * static_cast<size_t> (channels)) << info.text.substring (0, 2000);

        EXPECT_EQ (info.header ("Name"), channels == 2 ? "Orvane Channel" : "Orvane Channel (Mono)");
        EXPECT_TRUE (info.header ("Class").contains ("Dynamics") || info.header ("Class").contains ("EQ")) << info.header ("Class");
        EXPECT_EQ (info.header ("Has latency"), "yes, reported by port 28");

        int controlInputs = 0;

        // Designated control inputs such as enabled and freeWheeling are host controls, not strip
        // parameters, so they are left out of the count.
        for (const auto& port : info.ports)
            if (port.types.contains (juce::String (lv2) + "ControlPort") && port.types.contains (juce::String (lv2) + "InputPort")
                && port.designation.isEmpty())
            {
                ++controlInputs;
                EXPECT_TRUE (port.minimum <= port.defaultValue && port.defaultValue <= port.maximum) << port.symbol;
            }

        EXPECT_EQ (controlInputs, 27) << "one control for each of the strip's parameters";

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.symbol);
            const auto* port = info.find (row.symbol);
            ASSERT_NE (port, nullptr);
            EXPECT_EQ (port->name, row.name);
            EXPECT_FLOAT_EQ (port->minimum, row.minimum);
            EXPECT_FLOAT_EQ (port->maximum, row.maximum);
            EXPECT_FLOAT_EQ (port->defaultValue, row.defaultValue);

            if (*row.property != 0)
            {
                // logarithmic and notAutomatic are port-properties terms; toggled, enumeration and
                // integer belong to the LV2 core, e.g. hpfFreq must list pset-prefix
                // "…port-props#logarithmic".
                const auto prefix = juce::String (row.property) == "logarithmic" || juce::String (row.property) == "notAutomatic" ? pprop : lv2;
                EXPECT_TRUE (port->properties.contains (prefix + juce::String (row.property))) << port->properties.joinIntoString (" ");
            }
        }

        const auto* bloom = info.find ("bloomMode");
        ASSERT_NE (bloom, nullptr);
        EXPECT_EQ (bloom->scalePoints.size(), 3u);

        const auto* meter = info.find ("compGrMeter");
        ASSERT_NE (meter, nullptr);
        EXPECT_TRUE (meter->types.contains (juce::String (lv2) + "OutputPort")) << "the meter is read, never written";

        for (const auto* designated : { "latency", "enabled", "freeWheeling" })
        {
            const auto* port = info.find (designated);
            ASSERT_NE (port, nullptr) << designated;
            // The designation URI is the core prefix followed by the port's symbol, e.g. the port
            // "enabled" must be designated lv2core#enabled.
            EXPECT_EQ (port->designation, juce::String (lv2) + designated);
        }

        for (int c = 1; c <= channels; ++c)
        {
            EXPECT_NE (info.find ("audio_in_" + juce::String (c)), nullptr);
            EXPECT_NE (info.find ("audio_out_" + juce::String (c)), nullptr);
        }

        // Checks that there is no audio port beyond the channel count, e.g. no audio_in_2 on the
        // mono plug-in.
        EXPECT_EQ (info.find ("audio_in_" + juce::String (channels + 1)), nullptr);
        EXPECT_TRUE (info.text.contains (stereoUri + ":UI")) << "the editor";
    }
}

TEST (LV2Bundle, EveryFactoryPresetCarriesEveryControlAndTheState)
{
    // Reads the files directly, so unlike the lilv tests this one needs no tool and never skips.
    const auto presets = juce::File (ORVANE_LV2_BUNDLE).getChildFile ("presets.ttl").loadFileAsString();
    const auto manifest = juce::File (ORVANE_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (presets.isNotEmpty());

    // The file's statements are separated by blank lines.
    juce::StringArray blocks;

    // Splits at each blank line; the last block has no separator after it, so the loop stops once
    // that block is added.
    for (auto rest = presets; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf ("\n\n", false, false))
    {
        blocks.add (rest.upToFirstOccurrenceOf ("\n\n", false, false));

        if (! rest.contains ("\n\n"))
            break;
    }

    int count = 0;

    for (const auto& block : blocks)
    {
        // Prefix declarations and other statements between presets are skipped.
        if (! block.contains ("a pset:Preset"))
            continue;

        ++count;
        const auto label = block.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        SCOPED_TRACE (label.toStdString());
        EXPECT_TRUE (label.isNotEmpty());
        // Removing every "pset:value" shortens the block by 10 characters per occurrence, so 27
        // values make the difference 270.
        EXPECT_EQ (block.length() - block.replace ("pset:value", "").length(), 27 * juce::String ("pset:value").length())
            << "a value for each control";
        EXPECT_TRUE (block.contains ("<" + stereoUri + ":StateString> \"")) << "the state, for hosts that restore it";
        EXPECT_TRUE (block.contains ("lv2:appliesTo <" + stereoUri + "> , <" + monoUri + ">"));
        // The block's first line names the preset, and the manifest must mention that same name.
        EXPECT_TRUE (manifest.contains (block.upToFirstOccurrenceOf ("\n", false, false))) << "listed in the manifest";
    }

    EXPECT_EQ (count, 21);

    // "Lead Vocal" through the ports: the values of its row in the preset table.
    const auto leadVocal = presets.fromFirstOccurrenceOf ("rdfs:label \"Lead Vocal\"", false, false).upToFirstOccurrenceOf ("state:state", false, false);
    // Finds the port's symbol, then the next pset:value after it; getFloatValue reads the leading
    // number and ignores the " ;" that follows.
    const auto valueOf = [&] (const char* symbol) {
        return leadVocal.fromFirstOccurrenceOf ("lv2:symbol \"" + juce::String (symbol) + "\" ;", false, false)
            .fromFirstOccurrenceOf ("pset:value", false, false)
            .trim()
            .getFloatValue();
    };

    ASSERT_TRUE (leadVocal.isNotEmpty());
    const std::pair<const char*, float> row[] = {
        { "hpfFreq", 90.0f },
        { "eqOn", 1.0f },
        { "mfFreq", 3000.0f },
        { "mfGain", 2.0f },
        { "hfFreqHi", 1.0f },
        { "hfGain", 3.0f },
        { "compOn", 1.0f },
        { "compThresh", -14.0f },
        { "compRelease", 180.0f },
        { "compMakeup", 3.0f },
        { "bloomMode", 1.0f },
        { "silkTexture", 35.0f },
        // and the rest at their defaults
        { "inputGain", 0.0f },
        { "stWidth", 100.0f },
        { "lfFreqHi", 0.0f },
        { "osRealtime", 1.0f },
    };

    for (const auto& [symbol, value] : row)
        EXPECT_FLOAT_EQ (valueOf (symbol), value) << symbol;
}

TEST (LV2Bundle, LilvListsTheFactoryPresetsForBothPlugIns)
{
    if (! installed ("lv2info"))
        GTEST_SKIP() << "lv2info (Debian's lilv-utils) is not installed";

    for (const auto& uri : { stereoUri, monoUri })
    {
        const auto text = lv2info (uri).text;
        // The presets section runs from "Presets:" to the first port; after trimming, lv2info
        // prints one line per preset, so 21 lines are expected.
        const auto presets = text.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false);
        EXPECT_TRUE (presets.contains ("Lead Vocal")) << uri;
        EXPECT_EQ (juce::StringArray::fromLines (presets.trim()).size(), 21) << presets;
    }
}
