/*
 * Checks the embedded resources from the raw table up to the widgets that use them. It compares
 * the BinaryData name and file-name lists against a hand-written copy, and checks that each name
 * finds distinct bytes in the right format while unknown or null names find nothing. It then
 * checks that loadEmbeddedImage finds images only by exact file name, and that Filmstrip and
 * ConsoleLookAndFeel build on those images with the expected fallbacks. resourceTable is indexed
 * in step with BinaryData::namedResourceList, so it must keep that list's order. The filmstrip
 * tests depend on knob_strip_main.png being 256 wide and 38400 tall.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/ConsoleLookAndFeel.h"
#include "editor/EmbeddedImages.h"
#include "editor/Filmstrip.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // One expected row: the symbol name BinaryData lists and the file name it reports for that
    // symbol.
    struct ResourceRow
    {
        const char* name;
        const char* fileName;
    };

    // The resource table in its search order, written out by hand.
    const ResourceRow resourceTable[] = {
        { "knob_strip_freq_png", "knob_strip_freq.png" },
        { "knob_strip_gain_png", "knob_strip_gain.png" },
        { "knob_strip_main_png", "knob_strip_main.png" },
        { "knob_strip_other_png", "knob_strip_other.png" },
        { "panel_bg_png", "panel_bg.png" },
        { "panel_bg_compact_png", "panel_bg_compact.png" },
        { "vu_bezel_png", "vu_bezel.png" },
        { "vu_face_png", "vu_face.png" },
        { "metapro_bold_otf", "metapro_bold.otf" },
        { "metapro_normal_otf", "metapro_normal.otf" },
    };

    // True only when data is non-null, holds at least magicSize bytes and begins with magic; the
    // size check keeps memcmp from reading past a short resource.
    bool startsWith (const char* data, int size, const char* magic, int magicSize)
    {
        return data != nullptr && size >= magicSize && std::memcmp (data, magic, static_cast<size_t> (magicSize)) == 0;
    }
} // namespace

TEST (Resources, TableListsEveryResourceInOrderWithItsFileName)
{
    // Asserted first, so the loop below, which indexes resourceTable with the same i, cannot read
    // past its ten rows.
    ASSERT_EQ (BinaryData::namedResourceListSize, 10);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (resourceTable[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], resourceTable[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resourceTable[i].fileName);
        // Checks the lookup by name as well as the parallel arrays, so a table in the right order
        // with a lookup that maps names wrongly still fails.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (resourceTable[i].name), resourceTable[i].fileName);
    }
}

TEST (Resources, EveryNameFindsItsOwnBytes)
{
    // Each name must lead to its own bytes: a shared hash or a swapped case in the
    // lookup would hand one resource's data out under another's name.
    const char png[] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
    // A font resource passes with either of these two four-byte headers.
    const char trueType[] = { '\0', '\1', '\0', '\0' };
    const char openType[] = { 'O', 'T', 'T', 'O' };

    const char* previous = nullptr;

    for (const auto& row : resourceTable)
    {
        SCOPED_TRACE (row.name);
        // Starts at -1, so a lookup that never writes size fails the size check.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 1000);
        // Compares with the previous row's pointer only, so two neighbouring names handing out the
        // same bytes are caught.
        EXPECT_NE (data, previous);
        previous = data;

        if (juce::String (row.fileName).endsWith (".png"))
            EXPECT_TRUE (startsWith (data, size, png, 8));
        else
            EXPECT_TRUE (startsWith (data, size, trueType, 4) || startsWith (data, size, openType, 4));
    }

    int size = 0;
    // Found by name, a resource must be the very array and size that BinaryData exposes under its
    // own symbol.
    EXPECT_EQ (BinaryData::getNamedResource ("knob_strip_main_png", size), BinaryData::knob_strip_main_png);
    EXPECT_EQ (size, BinaryData::knob_strip_main_pngSize);
}

TEST (Resources, UnknownOrNullNamesFindNothing)
{
    // A file name, a name in another case, an empty name, a prefix and a name with one extra
    // character must all miss.
    for (const char* name : { "knob_strip_main.png", "KNOB_STRIP_MAIN_PNG", "", "panel_bg", "vu_face_png_" })
    {
        SCOPED_TRACE (name);
        // Preset to a non-zero value, so a miss is seen to reset size to 0.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }

    int size = 12345;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (Resources, ImagesLoadByFileNameOnly)
{
    struct Case
    {
        const char* fileName;
        int width, height;
    };

    // Each knob strip is 38400 rows tall, which is 150 square frames of 256 rows; the filmstrip
    // tests rely on this.
    for (const auto& c : { Case { "knob_strip_freq.png", 256, 38400 }, Case { "knob_strip_gain.png", 256, 38400 },
                           Case { "knob_strip_main.png", 256, 38400 }, Case { "knob_strip_other.png", 256, 38400 },
                           Case { "panel_bg.png", 3048, 1360 }, Case { "panel_bg_compact.png", 3048, 808 },
                           Case { "vu_bezel.png", 600, 400 }, Case { "vu_face.png", 600, 352 } })
    {
        SCOPED_TRACE (c.fileName);
        const auto image = loadEmbeddedImage (c.fileName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }

    // A resource name, a file name in another case, a font and nothing at all.
    for (const char* fileName : { "panel_bg_png", "Panel_bg.png", "metapro_bold.otf", "", "missing.png" })
    {
        SCOPED_TRACE (fileName);
        EXPECT_FALSE (loadEmbeddedImage (fileName).isValid());
    }
}

TEST (Filmstrips, LoadWithTheirFrameGeometryAndLeaveTheRecordAloneWhenMissing)
{
    Filmstrip strip;
    strip.load ("knob_strip_main.png", Filmstrip::standardFrameCount);
    EXPECT_TRUE (strip.isUsable());
    // 38400 rows over 150 frames gives the expected 256-row frame height.
    EXPECT_EQ (strip.frames, 150);
    EXPECT_EQ (strip.frameHeight, 256);

    Filmstrip missing;
    // A name with no resource must leave the record at its defaults: no image, one frame and zero
    // height.
    missing.load ("knob_strip_chrome.png", Filmstrip::standardFrameCount);
    EXPECT_FALSE (missing.isUsable());
    EXPECT_FALSE (missing.image.isValid());
    EXPECT_EQ (missing.frames, 1);
    EXPECT_EQ (missing.frameHeight, 0);

    // Bytes that are there but are not an image: the count is taken, the image is not.
    Filmstrip notAnImage;
    notAnImage.load ("metapro_bold.otf", Filmstrip::standardFrameCount);
    EXPECT_FALSE (notAnImage.isUsable());
    EXPECT_EQ (notAnImage.frameHeight, 0);
}

TEST (Filmstrips, PositionsSelectFramesAndClampOutsideTheRange)
{
    Filmstrip strip;
    strip.load ("knob_strip_main.png", Filmstrip::standardFrameCount);

    struct Case
    {
        float position;
        int frame;
    };

    // The expected frames match position × 149 rounded down: 0.5 gives 74.5, so 74; 0.25 gives
    // 37.25, so 37; 0.999 gives 148.85, so 148. Positions outside 0..1 and infinity clamp to 0 or
    // 149, and NaN gives 0.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.5f, 74 }, Case { 1.0f, 149 }, Case { 0.25f, 37 },
                           Case { 0.999f, 148 }, Case { -0.3f, 0 }, Case { 1.7f, 149 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0 },
                           Case { std::numeric_limits<float>::infinity(), 149 } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (strip.frameIndexFor (c.position), c.frame);

        const auto frame = strip.frameFor (c.position);
        // Whatever the position, the frame must be one 256 by 256 tile.
        EXPECT_EQ (frame.getWidth(), 256);
        EXPECT_EQ (frame.getHeight(), 256);
    }
}

TEST (Filmstrips, KnobsFallBackToTheMainStripThenToVectors)
{
    // With every strip present, each known key gets its own strip, and any other key, including an
    // empty one or one in another case, gets the main strip.
    ConsoleLookAndFeel complete;
    const auto* main = complete.stripFor ("main");
    ASSERT_NE (main, nullptr);
    EXPECT_NE (complete.stripFor ("gain"), main);
    EXPECT_NE (complete.stripFor ("freq"), main);
    EXPECT_NE (complete.stripFor ("other"), main);
    EXPECT_NE (complete.stripFor ("gain"), complete.stripFor ("freq"));
    EXPECT_EQ (complete.stripFor ("xyz"), main);
    EXPECT_EQ (complete.stripFor (""), main);
    EXPECT_EQ (complete.stripFor ("Gain"), main);

    // Only the gain file is missing, so only the gain key falls back to main.
    ConsoleLookAndFeel::StripFiles noGain;
    noGain.gain = "missing.png";
    ConsoleLookAndFeel withoutGain (noGain);
    EXPECT_EQ (withoutGain.stripFor ("gain"), withoutGain.stripFor ("main"));
    EXPECT_NE (withoutGain.stripFor ("freq"), withoutGain.stripFor ("main"));

    // With main missing, the gain strip is still found, but keys whose files are missing get
    // nullptr because there is no main strip to fall back to.
    ConsoleLookAndFeel::StripFiles onlyGain { "missing.png", "knob_strip_gain.png", "missing.png", "missing.png" };
    ConsoleLookAndFeel withoutMain (onlyGain);
    EXPECT_NE (withoutMain.stripFor ("gain"), nullptr);
    EXPECT_EQ (withoutMain.stripFor ("freq"), nullptr);
    EXPECT_EQ (withoutMain.stripFor ("main"), nullptr);
}
