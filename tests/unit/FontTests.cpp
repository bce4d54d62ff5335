#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/ConsoleLookAndFeel.h"
#include "editor/Fonts.h"
#include "editor/LabelText.h"

namespace
{
    FontFile embedded (const char* resourceName, const char* asFileName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        return { asFileName, data, static_cast<size_t> (size) };
    }

    const char notAFont[] = "these bytes are no font at all, whatever their name says";
} // namespace

TEST (Fonts, TheEmbeddedFaceHasTwoDistinctWeights)
{
    const auto normal = metaProTypeface (false);
    const auto bold = metaProTypeface (true);
    ASSERT_NE (normal, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (normal, bold);
    EXPECT_EQ (normal->getName(), bold->getName());
    EXPECT_EQ (normal->getStyle(), "Regular");
    EXPECT_EQ (bold->getStyle(), "Bold");

    // Loaded once, shared afterwards.
    EXPECT_EQ (metaProTypeface (true), bold);
}

TEST (Fonts, WeightsAreChosenByFileNameAndOneWeightServesForBoth)
{
    const auto regular = embedded ("metapro_normal_otf", "metapro_normal.otf");
    const auto bold = embedded ("metapro_bold_otf", "metapro_bold.otf");

    const auto both = loadTypefaces ({ regular, bold });
    ASSERT_NE (both.normal, nullptr);
    ASSERT_NE (both.bold, nullptr);
    EXPECT_EQ (both.bold->getStyle(), "Bold");
    EXPECT_EQ (both.normal->getStyle(), "Regular");

    const auto onlyRegular = loadTypefaces ({ regular });
    EXPECT_NE (onlyRegular.normal, nullptr);
    EXPECT_EQ (onlyRegular.bold, onlyRegular.normal);

    const auto onlyBold = loadTypefaces ({ bold });
    EXPECT_NE (onlyBold.bold, nullptr);
    EXPECT_EQ (onlyBold.normal, onlyBold.bold);

    // Extensions and "bold" in any case; other files are not fonts.
    const auto shouting = loadTypefaces ({ { "Face.TTF", regular.data, regular.size }, { "FACE-BOLD.OTF", bold.data, bold.size } });
    EXPECT_EQ (shouting.normal->getStyle(), "Regular");
    EXPECT_EQ (shouting.bold->getStyle(), "Bold");
    const auto none = loadTypefaces ({ { "face.woff", regular.data, regular.size }, { "bold.png", bold.data, bold.size } });
    EXPECT_EQ (none.normal, nullptr);
    EXPECT_EQ (none.bold, nullptr);

    // A later file for the same weight replaces the earlier one, even when it does
    // not load; bytes that are no font never count as a typeface.
    const FontFile broken { "broken_bold.otf", notAFont, sizeof (notAFont) };
    const auto replaced = loadTypefaces ({ regular, bold, broken });
    EXPECT_EQ (replaced.bold, replaced.normal);
    EXPECT_EQ (replaced.normal->getStyle(), "Regular");
    const auto nothing = loadTypefaces ({ { "a.otf", notAFont, sizeof (notAFont) }, { "b.otf", nullptr, 0 } });
    EXPECT_EQ (nothing.normal, nullptr);
    EXPECT_EQ (nothing.bold, nullptr);
}

TEST (Fonts, HouseFontUsesTheWeightsOwnFace)
{
    const auto bold = cbcFont (12.0f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_EQ (bold.getTypefacePtr(), metaProTypeface (true));
    EXPECT_EQ (cbcFont (9.5f, false).getTypefacePtr(), metaProTypeface (false));
}

TEST (Fonts, FittedFontShrinksOnceInProportionAndNotBelowSix)
{
    const juce::String text ("MID FREQ");
    const auto width = singleLineWidth (cbcFont (12.0f, true), text);
    ASSERT_GT (width, 10.0f);

    EXPECT_FLOAT_EQ (fittedFont (text, width + 1.0f, 12.0f, true).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (fittedFont (text, width, 12.0f, true).getHeight(), 12.0f);
    EXPECT_NEAR (fittedFont (text, width / 2.0f, 12.0f, true).getHeight(), 6.0f, 1.0e-4f);
    EXPECT_NEAR (fittedFont (text, width * 0.75f, 12.0f, true).getHeight(), 9.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (fittedFont (text, 3.0f, 12.0f, true).getHeight(), 6.0f);
    EXPECT_FLOAT_EQ (fittedFont ("", 0.0f, 12.0f, false).getHeight(), 12.0f);

    // The width includes the spaces: a text of spaces only is measured too.
    EXPECT_GT (singleLineWidth (cbcFont (12.0f, false), "    "), 5.0f);
}

TEST (LabelText, StripDecimalsDropsTheFirstPointAndItsDigits)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    for (const auto& c : { Case { "-18.0 dB", "-18 dB" }, Case { "16.00 kHz", "16 kHz" }, Case { "-0.5 dB", "-0 dB" },
                           Case { "5.", "5" }, Case { "100 %", "100 %" }, Case { "", "" }, Case { ".5 ms", " ms" },
                           Case { "1.5.5", "1.5" }, Case { "20.5 Hz OFF", "20 Hz OFF" } })
    {
        EXPECT_EQ (stripDecimals (c.text), juce::String (c.expected)) << c.text;
    }
}

TEST (LookAndFeel, TextButtonFontsFollowTheButtonHeight)
{
    ConsoleLookAndFeel lookAndFeel;
    juce::TextButton plain ("X"), compact ("X");
    compact.getProperties().set ("compact", true);

    struct Case
    {
        juce::TextButton* button;
        int height;
        float expected;
    };

    for (const auto& c : { Case { &compact, 38, 12.54f }, Case { &compact, 20, 10.0f }, Case { &compact, 60, 13.0f },
                           Case { &plain, 52, 15.0f }, Case { &plain, 20, 14.0f }, Case { &plain, 10, 11.0f } })
    {
        const auto font = lookAndFeel.getTextButtonFont (*c.button, c.height);
        EXPECT_NEAR (font.getHeight(), c.expected, 1.0e-4f) << c.height;
        EXPECT_EQ (font.getTypefacePtr(), metaProTypeface (true));
    }
}

TEST (LookAndFeel, ButtonTextShrinksInHalfPixelStepsToTheFirstHeightNotAboveEight)
{
    const auto start = cbcFont (12.54f, true);
    EXPECT_NEAR (ConsoleLookAndFeel::shrinkToFit (start, "WWWWWWWWWWWWWWWWWWWW", 10.0f).getHeight(), 7.54f, 1.0e-4f);
    EXPECT_NEAR (ConsoleLookAndFeel::shrinkToFit (start, "ON", 100.0f).getHeight(), 12.54f, 1.0e-4f);

    // Just too wide at full height: a few steps down, and then it fits.
    const juce::String text ("BYPASS");
    const auto fullWidth = singleLineWidth (start, text);
    const auto fitted = ConsoleLookAndFeel::shrinkToFit (start, text, fullWidth - 2.0f);
    EXPECT_LT (fitted.getHeight(), 12.54f);
    EXPECT_GT (fitted.getHeight(), 8.0f);
    EXPECT_LE (singleLineWidth (fitted, text), fullWidth - 2.0f);
    EXPECT_GT (singleLineWidth (cbcFont (fitted.getHeight() + 0.5f, true), text), fullWidth - 2.0f);
}

TEST (LookAndFeel, LabelsAndComboBoxesUseTheHouseFace)
{
    ConsoleLookAndFeel lookAndFeel;
    juce::Label label;
    juce::ComboBox box;

    for (const auto& [height, expected] : { std::pair { 30, 15.0f }, std::pair { 16, 12.0f }, std::pair { 8, 10.0f } })
    {
        label.setSize (100, height);
        EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight(), expected);
    }

    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefacePtr(), metaProTypeface (false));
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f)), metaProTypeface (false));
}
