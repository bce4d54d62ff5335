/*
 * Checks how OrvaneChannelProcessor saves and restores its state block. A saved block restores
 * every parameter and the compactView flag, and it saves again to the same bytes. The block is a
 * PARAMS value tree of PARAM children, appended after whatever the destination block already
 * holds. Hand-built trees show that a partial tree changes only what it names, while empty,
 * truncated, random, oversized, deeply nested or non-UTF-8 input leaves the parameters, the flag
 * and the saved bytes untouched. A host-menu preset block must end up the same as the toolbar's
 * preset and must keep the view.
 */
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <limits>
#include <random>
#include <set>

namespace
{
    // Reads the plain value, not the normalised one, so tests compare in the parameter's own
    // units.
    float valueOf (OrvaneChannelProcessor& p, const char* id)
    {
        return p.valueTreeState.getRawParameterValue (id)->load();
    }

    // Callers pass plain units; convertTo0to1 maps them through the parameter's range before
    // setting.
    void setValue (OrvaneChannelProcessor& p, const char* id, float plain)
    {
        auto* param = p.valueTreeState.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    // Starts from an empty block, because getStateInformation appends to what the block holds, as
    // AppendsAfterExistingData shows.
    juce::MemoryBlock saveState (OrvaneChannelProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Normalised values in getParameters order, so two instances compare equal only when every
    // parameter matches, position by position.
    std::vector<float> allValues (OrvaneChannelProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        return values;
    }

    // A state block as the framework writes it, built by hand so that the tests
    // do not depend on the processor's own writer.
    juce::MemoryBlock blockOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        // The false flag writes into the block from its start instead of after its current
        // contents.
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        // Flushed before returning, so the block holds exactly the bytes written.
        out.flush();
        return block;
    }

    juce::ValueTree paramChild (const char* id, const juce::var& value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        // A void value leaves the value property out, giving a child that names a parameter but
        // carries no value.
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        return child;
    }
}

TEST (State, RoundTripsEveryParameterAndCompactView)
{
    OrvaneChannelProcessor source;
    // Every layout parameter away from its default, at a value on its grid.
    std::mt19937 rng (1234);
    for (auto* param : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // compGrMeter is skipped both here and in the checks below;
        // BlockIsTheParamsTreeWithCompactView shows it is not saved at all.
        if (ranged->getParameterID() == "compGrMeter")
            continue;
        const auto& range = ranged->getNormalisableRange();
        // A random normalised point in 0.05 to 0.95, mapped to plain units and snapped to the
        // grid, so the saved value converts back exactly.
        auto plain = range.snapToLegalValue (range.convertFrom0to1 (std::uniform_real_distribution<float> (0.05f, 0.95f) (rng)));
        // If the snapped value lands within 1e-3 of the default, the range end is used instead, so
        // that every parameter differs from its default.
        if (std::abs (plain - range.convertFrom0to1 (ranged->getDefaultValue())) < 1.0e-3f)
            plain = range.end;
        ranged->setValueNotifyingHost (range.convertTo0to1 (plain));
    }
    // compactView is a plain member, not a parameter, so the block has to carry it separately.
    source.compactView = true;
    const auto block = saveState (source);

    OrvaneChannelProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_TRUE (restored.compactView);

    for (auto* param : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged->getParameterID() == "compGrMeter")
            continue;
        SCOPED_TRACE (ranged->getParameterID());
        // Proves each parameter really moved, so the equality below cannot pass on defaults alone.
        EXPECT_NE (ranged->getValue(), ranged->getDefaultValue());
        EXPECT_FLOAT_EQ (restored.valueTreeState.getParameter (ranged->getParameterID())->getValue(), ranged->getValue());
    }

    // Saving again gives the identical bytes.
    EXPECT_EQ (saveState (restored), block);
}

TEST (State, BlockIsTheParamsTreeWithCompactView)
{
    OrvaneChannelProcessor p;
    // Gives one child a known non-default value to find below.
    setValue (p, "mfGain", 3.5f);
    const auto block = saveState (p);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "PARAMS");
    EXPECT_TRUE (tree.hasProperty ("compactView"));
    // A default instance still writes the flag, as a false property.
    EXPECT_FALSE (static_cast<bool> (tree["compactView"]));
    // Exactly 27 PARAM children: every saved parameter and nothing else.
    EXPECT_EQ (tree.getNumChildren(), 27);

    bool found = false;
    for (const auto& child : tree)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_NE (child["id"].toString(), "compGrMeter");
        if (child["id"].toString() == "mfGain")
        {
            found = true;
            EXPECT_NEAR (static_cast<float> (child["value"]), 3.5f, 1.0e-5);
        }
    }
    EXPECT_TRUE (found);
}

TEST (State, AppendsAfterExistingData)
{
    OrvaneChannelProcessor p;
    const auto alone = saveState (p);

    const char prefix[] = "host-data";
    // sizeof counts the terminating zero, so the prefix is 10 bytes: 9 characters plus one.
    juce::MemoryBlock block (prefix, sizeof (prefix));
    p.getStateInformation (block);

    // The total is the 10 prefix bytes plus a standalone save, so the state was appended without
    // touching or moving the prefix.
    ASSERT_EQ (block.getSize(), sizeof (prefix) + alone.getSize());
    EXPECT_EQ (std::memcmp (block.getData(), prefix, sizeof (prefix)), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + sizeof (prefix), alone.getData(), alone.getSize()), 0);
}

TEST (State, PartialTreesChangeOnlyWhatTheyName)
{
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        float expectedMfGain; // mfGain starts at 5
        float expectedHpf;    // hpfFreq starts at 100
        bool expectedCompact; // compactView starts true
    };

    // Names only mfGain and has no compactView property; the missing flag reads as false and
    // hpfFreq keeps 100.
    juce::ValueTree noCompact ("PARAMS");
    noCompact.appendChild (paramChild ("mfGain", -4.0f), nullptr);

    // A child that names mfGain with no value resets it to its default, which the case below
    // expects to be 0.
    juce::ValueTree noValue ("PARAMS");
    noValue.setProperty ("compactView", true, nullptr);
    noValue.appendChild (paramChild ("mfGain", {}), nullptr);

    // The root type is not PARAMS, yet its child is still applied (hpfFreq becomes 150) and the
    // missing flag still clears compactView.
    juce::ValueTree otherType ("SOMETHING_ELSE");
    otherType.appendChild (paramChild ("hpfFreq", 150.0f), nullptr);

    // An id that matches no parameter is skipped without disturbing the others.
    juce::ValueTree unknownIds ("PARAMS");
    unknownIds.setProperty ("compactView", true, nullptr);
    unknownIds.appendChild (paramChild ("noSuchParameter", 1.0f), nullptr);

    juce::ValueTree notFinite ("PARAMS");
    notFinite.setProperty ("compactView", true, nullptr);
    // NaN and infinity are skipped, so mfGain keeps 5 and hpfFreq keeps 100.
    notFinite.appendChild (paramChild ("mfGain", std::numeric_limits<double>::quiet_NaN()), nullptr);
    notFinite.appendChild (paramChild ("hpfFreq", std::numeric_limits<double>::infinity()), nullptr);

    const std::vector<Case> cases {
        { "missing compactView and children", noCompact, -4.0f, 100.0f, false },
        { "values that are not finite are ignored", notFinite, 5.0f, 100.0f, true },
        { "child without value resets to default", noValue, 0.0f, 100.0f, true },
        { "tree of another type", otherType, 5.0f, 150.0f, false },
        { "unknown ids are ignored", unknownIds, 5.0f, 100.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh instance for each case, moved to the same starting values, so no case sees
        // another's changes.
        OrvaneChannelProcessor p;
        setValue (p, "mfGain", 5.0f);
        setValue (p, "hpfFreq", 100.0f);
        p.compactView = true;

        // Built by hand, so these trees test the reader independently of the processor's writer.
        const auto block = blockOf (c.tree);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_NEAR (valueOf (p, "mfGain"), c.expectedMfGain, 1.0e-4);
        EXPECT_NEAR (valueOf (p, "hpfFreq"), c.expectedHpf, 1.0e-3);
        EXPECT_EQ (p.compactView, c.expectedCompact);
    }
}

TEST (State, UnreadableBlocksChangeNothing)
{
    OrvaneChannelProcessor reference;
    const auto good = saveState (reference);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    blocks.emplace_back ("zero bytes", juce::MemoryBlock());
    // A single zero byte.
    blocks.emplace_back ("a zero byte", juce::MemoryBlock (1, true));

    const char text[] = "this is not a state block at all";
    // Drops the terminator, so the block is bare text with no zero at its end.
    blocks.emplace_back ("text without terminator", juce::MemoryBlock (text, sizeof (text) - 1));

    std::mt19937 rng (99);
    // 4096 bytes from a fixed seed, so the same noise is produced on every run.
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (rng());
    blocks.emplace_back ("random bytes", noise);

    // Truncations of a real block: each is an incomplete tree.
    for (size_t cut : { good.getSize() / 3, good.getSize() / 2, good.getSize() - 1 })
        blocks.emplace_back ("truncated at " + std::to_string (cut), juce::MemoryBlock (good.getData(), cut));

    // A header that claims two billion children.
    juce::MemoryOutputStream hostile;
    // Tree name, then zero properties, then the child count.
    hostile.writeString ("PARAMS");
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (0x7fffffff);
    blocks.emplace_back ("absurd child count", hostile.getMemoryBlock());

    // A property holding a binary blob that claims to be 2 GB long.
    juce::MemoryOutputStream bigBlob;
    bigBlob.writeString ("PARAMS");
    // One property, named compactView, whose declared length is the largest positive int.
    bigBlob.writeCompressedInt (1);
    bigBlob.writeString ("compactView");
    bigBlob.writeCompressedInt (0x7fffffff);
    bigBlob.writeByte (8);
    blocks.emplace_back ("absurd binary length", bigBlob.getMemoryBlock());

    // Deep nesting that would exhaust the stack of a recursive reader.
    juce::MemoryOutputStream deep;
    // 100000 levels, each a tree named T with zero properties and one child.
    for (int i = 0; i < 100000; ++i)
    {
        deep.writeString ("T");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }
    blocks.emplace_back ("deeply nested", deep.getMemoryBlock());

    for (const auto& [what, block] : blocks)
    {
        SCOPED_TRACE (what);
        OrvaneChannelProcessor p;
        setValue (p, "lfGain", 7.0f);
        setValue (p, "tmtChannel", 40.0f);
        p.compactView = true;
        // Both the normalised values and the saved bytes are captured, so any change to either
        // shows up below.
        const auto before = allValues (p);
        const auto stateBefore = saveState (p);

        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (allValues (p), before);
        EXPECT_TRUE (p.compactView);
        // Equal bytes also show that compactView and any unsaved state came through the failed
        // restore unchanged.
        EXPECT_EQ (saveState (p), stateBefore);
    }
}

TEST (State, TextThatIsNotUtf8IsRefusedSoStatesSaveBackIdentically)
{
    // Found by fuzzing setStateInformation: a well-formed tree whose names hold bytes
    // that are not UTF-8. Accepting it gave a state that saved to different bytes
    // after every restore.
    const std::vector<unsigned char> fuzzed { 0x48, 0x45, 0x52, 0x00, 0x01, 0x01, 0x78, 0x01, 0x01, 0x78, 0x00, 0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x50, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x26, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0x48, 0xc9, 0x54, 0x48, 0x4f, 0x54, 0x48, 0x45, 0x52, 0x00, 0x01, 0x01, 0x48, 0x00, 0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x50, 0x41, 0x52, 0x41, 0x4d, 0x69, 0x64, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x45, 0x52, 0x00, 0x01, 0x01, 0x78, 0x00, 0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x50, 0x41, 0x52, 0x41, 0x4d, 0x00, 0x01, 0x02, 0x69, 0x64, 0x00, 0x01, 0x09, 0x05, 0x68, 0x70, 0x66, 0x46, 0x72, 0x65, 0x71, 0x00, 0x76, 0x4f, 0xff, 0xff, 0x60, 0x00, 0x01, 0x21, 0x17, 0x40, 0x54, 0x48, 0x45, 0x52, 0x00, 0x01, 0x61, 0x63, 0x74, 0x56, 0x69, 0x65, 0x67, 0x00, 0x01, 0x01, 0x02, 0x01, 0x02, 0x50, 0x41, 0x52, 0x41, 0x64, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x45, 0x52, 0x00, 0x01, 0x01, 0x78, 0x00, 0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x50, 0x41, 0x52, 0x46, 0x4d, 0x00, 0x01, 0x02, 0x69, 0x64, 0x00, 0x01, 0x09, 0x05, 0x68, 0x70, 0x66, 0x46, 0x72, 0x72, 0x65, 0x71, 0x00, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x00, 0x01, 0x09, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x45, 0x45, 0x50, 0x50, 0x54, 0x48, 0x00, 0x45, 0x00, 0x5e, 0x45, 0x40, 0x00 };

    OrvaneChannelProcessor p;
    setValue (p, "mfGain", 2.0f);
    const auto before = saveState (p);

    // Restoring the fuzzed block, then restoring its own save, must give the same bytes; and that
    // save must equal the state before the fuzzed block, so the block was refused as a whole.
    p.setStateInformation (fuzzed.data(), static_cast<int> (fuzzed.size()));
    const auto once = saveState (p);
    p.setStateInformation (once.getData(), static_cast<int> (once.getSize()));
    EXPECT_EQ (saveState (p), once);
    EXPECT_EQ (once, before);

    // A string property with an invalid byte, in an otherwise ordinary state.
    juce::MemoryOutputStream bad;
    bad.writeString ("PARAMS");
    bad.writeCompressedInt (1);
    bad.writeString ("note");
    const char text[] = { 'a', static_cast<char> (0xff), 'b', 0 };
    // The declared length is the 4 text bytes plus 1 for the marker byte: 5.
    bad.writeCompressedInt (static_cast<int> (sizeof (text)) + 1);
    bad.writeByte (5); // string marker
    // Writes the whole array, including its terminating zero.
    bad.write (text, sizeof (text));
    // Zero children close the tree.
    bad.writeCompressedInt (0);
    p.setStateInformation (bad.getData(), static_cast<int> (bad.getDataSize()));
    // Compared against the state saved before the fuzzed block, so this restore also changed
    // nothing.
    EXPECT_EQ (saveState (p), before);
}

TEST (State, TrailingBytesAfterATreeAreIgnored)
{
    OrvaneChannelProcessor source;
    setValue (source, "compRelease", 321.0f);
    auto block = saveState (source);
    // Four extra bytes after a complete tree.
    block.append ("junk", 4);

    OrvaneChannelProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // The tree in front of the junk is still read in full.
    EXPECT_NEAR (valueOf (restored, "compRelease"), 321.0f, 1.0e-3);
}

TEST (State, AHostMenuPresetAppliesWhatTheToolbarAppliesAndKeepsTheView)
{
    // The state block a host's preset menu restores names its factory preset. It
    // must leave the instance exactly as the toolbar's preset does, from any
    // starting point, and must not switch the editor's view the way an ordinary
    // state without the view's flag does.
    for (const juce::String name : { "Lead Vocal", "Init", "Heavy Iron" })
    {
        SCOPED_TRACE (name);
        const auto index = FactoryPresets::indexOf (name);
        ASSERT_GE (index, 0);

        OrvaneChannelProcessor viaToolbar, viaHost;

        // Both instances start from the same non-default values, so the preset must set these
        // three parameters as well, not just leave them.
        for (auto* p : { &viaToolbar, &viaHost })
        {
            setValue (*p, orvane::ParamIDs::outputGain, -20.0f);
            setValue (*p, orvane::ParamIDs::stWidth, 150.0f);
            setValue (*p, orvane::ParamIDs::tmtChannel, 40.0f);
        }

        FactoryPresets::apply (viaToolbar, viaToolbar.valueTreeState, index);

        // Set first, so the check below shows that the host block keeps the flag instead of
        // clearing it as a block without the flag does.
        viaHost.compactView = true;
        const auto block = HostPresets::stateFor (index);
        viaHost.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        // Every normalised value matches between the two instances, parameter by parameter.
        EXPECT_EQ (allValues (viaHost), allValues (viaToolbar));
        EXPECT_TRUE (viaHost.compactView);
    }

    // Indexes outside the preset list, -1 and one past the end, give an empty block.
    EXPECT_TRUE (HostPresets::stateFor (-1).isEmpty());
    EXPECT_TRUE (HostPresets::stateFor (static_cast<int> (FactoryPresets::getPresets().size())).isEmpty());
}
