#include <gtest/gtest.h>

#include "editor/Colors.h"
#include "editor/ConsoleLookAndFeel.h"
#include "support/PictureHarness.h"

#include <cmath>

namespace
{
    constexpr int knobSize = 86;
    constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

    /** A patch of rack panel holding one component, in the console look. */
    struct Patch : juce::Component
    {
        Patch (juce::LookAndFeel& look, juce::Component& child, juce::Colour fillColour = Colors::panel)
            : fill (fillColour)
        {
            setLookAndFeel (&look);
            addAndMakeVisible (child);
            setSize (child.getWidth(), child.getHeight());
        }

        ~Patch() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (fill); }

        juce::Colour fill;
    };

    /** A knob as the page builds one: rotary, no text box, 86 pixels square. */
    struct Knob : juce::Slider
    {
        Knob (double minimum, double maximum, double value, const juce::String& kind = {})
            : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
        {
            setRange (minimum, maximum);
            setValue (value, juce::dontSendNotification);
            setTextValueSuffix (" dB");
            setNumDecimalPlacesToDisplay (1);
            setSize (knobSize, knobSize);

            if (kind.isNotEmpty())
                getProperties().set ("filmstrip", kind);
        }
    };

    // Geometry of an 86-pixel knob, worked out by hand: the scale sits inside the
    // control less 4 pixels on each side (78 square, radius 39, centre 43), the ticks
    // from radius 36.27 to 38.61, the zero marker from 33.54 to 38.61 and the frame
    // in the square of side 60.84 around the centre, whole pixels: (12, 12, 61, 61).
    constexpr float centre = 43.0f;
    constexpr float tickMiddle = 37.44f;
    constexpr float zeroMarkerOnly = 34.6f;
    const juce::Rectangle<int> frameSquare { 12, 12, 61, 61 };

    juce::Point<int> pixelAt (float angleDegrees, float radius)
    {
        return { juce::roundToInt (centre + radius * std::sin (angleDegrees * degrees)),
                 juce::roundToInt (centre - radius * std::cos (angleDegrees * degrees)) };
    }

    /** The brightest green level in the 3 x 3 pixels around p. */
    int brightestAround (const juce::Image& image, juce::Point<int> p)
    {
        int best = 0;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = juce::jmax (best, static_cast<int> (image.getPixelAt (p.x + dx, p.y + dy).getGreen()));

        return best;
    }

    /** The mean absolute channel difference between two equally sized images. */
    double meanDifference (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                       + std::abs (p.getBlue() - q.getBlue());
            }
        }

        return sum / (3.0 * a.getWidth() * a.getHeight());
    }

    struct Match
    {
        int frame = -1;
        double difference = 1.0e9;
    };

    /** Which frame of the strip the square of the picture shows: every frame is
        drawn into a square of the same size over the panel colour and compared. */
    Match identifyFrame (const juce::Image& picture, const Filmstrip& strip)
    {
        const auto shown = picture.getClippedImage (frameSquare);
        Match best;

        for (int k = 0; k < strip.frames; ++k)
        {
            juce::Image candidate (juce::Image::ARGB, frameSquare.getWidth(), frameSquare.getHeight(), true);
            {
                juce::Graphics g (candidate);
                g.fillAll (Colors::panel);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (strip.image, 0, 0, frameSquare.getWidth(), frameSquare.getHeight(),
                             0, k * strip.frameHeight, strip.image.getWidth(), strip.frameHeight);
            }

            if (const auto d = meanDifference (shown, candidate); d < best.difference)
                best = { k, d };
        }

        return best;
    }
} // namespace

TEST (LookAndFeelPictures, KnobsShowTheFrameOfTheirPositionFromTheStripOfTheirKind)
{
    ConsoleLookAndFeel lookAndFeel;

    struct Case
    {
        double value;
        int frame;
    };

    for (const juce::String kind : { "main", "gain", "freq", "other" })
    {
        for (const auto& c : { Case { -12.0, 0 }, Case { 0.0, 74 }, Case { 12.0, 149 }, Case { -6.0, 37 } })
        {
            SCOPED_TRACE ((kind + " at " + juce::String (c.value)).toStdString());
            Knob knob (-12.0, 12.0, c.value, kind);
            Patch patch (lookAndFeel, knob);
            const auto picture = pictures::snapshot (patch, "knob_" + kind + "_" + juce::String (c.frame));

            const auto* strip = lookAndFeel.stripFor (kind);
            ASSERT_NE (strip, nullptr);
            const auto match = identifyFrame (picture, *strip);
            EXPECT_EQ (match.frame, c.frame);
            EXPECT_LT (match.difference, 2.0);

            // The picture is closer to its own strip than to any other kind's.
            for (const juce::String other : { "main", "gain", "freq", "other" })
            {
                if (other != kind)
                {
                    EXPECT_LT (match.difference, identifyFrame (picture, *lookAndFeel.stripFor (other)).difference) << other;
                }
            }
        }
    }
}

TEST (LookAndFeelPictures, ScaleHasSevenTicksAndAZeroMarkerOnlyForBipolarRanges)
{
    ConsoleLookAndFeel lookAndFeel;
    const auto background = static_cast<int> (Colors::panel.getGreen());

    struct Case
    {
        const char* name;
        double minimum, maximum;
        float zeroAngle; // degrees; NAN when no marker may show
    };

    for (const auto& c : { Case { "bipolar", -12.0, 12.0, 0.0f }, Case { "unipolar", 0.0, 100.0, NAN },
                           Case { "nearly_unipolar", -1.0, 100.0, NAN }, Case { "lopsided", -12.0, 24.0, -45.0f } })
    {
        SCOPED_TRACE (c.name);
        Knob knob (c.minimum, c.maximum, c.minimum);
        Patch patch (lookAndFeel, knob);
        const auto picture = pictures::snapshot (patch, juce::String ("scale_") + c.name);

        for (int i = -3; i <= 3; ++i)
            EXPECT_GT (brightestAround (picture, pixelAt (27.0f * static_cast<float> (i), tickMiddle)), background + 25) << "tick " << i;

        // Between the ticks the scale is bare (but for a zero marker close by).
        for (const float gap : { -108.0f, -67.5f, -40.5f, -13.5f, 13.5f, 40.5f, 67.5f, 108.0f })
        {
            if (std::isnan (c.zeroAngle) || std::abs (gap - c.zeroAngle) > 6.0f)
            {
                EXPECT_LT (brightestAround (picture, pixelAt (gap, tickMiddle)), background + 8) << "gap at " << gap;
            }
        }

        // Inside the ticks' inner radius only the zero marker can be lit.
        for (float angle = -99.0f; angle <= 99.0f; angle += 4.5f)
        {
            const auto lit = brightestAround (picture, pixelAt (angle, zeroMarkerOnly)) > background + 60;
            const auto marker = ! std::isnan (c.zeroAngle) && std::abs (angle - c.zeroAngle) < 1.0f;
            EXPECT_EQ (lit, marker) << "at " << angle << " degrees";
        }

        // The end labels: the range's own texts below the dial, without decimals.
        const auto labelPixels = [&picture] (juce::Rectangle<int> area) {
            return pictures::count (picture, area, [] (juce::Colour p) { return p.getGreen() > 70; });
        };
        EXPECT_GT (labelPixels ({ 5, 66, 37, 12 }), 10);
        EXPECT_GT (labelPixels ({ 44, 66, 37, 12 }), 10);
    }
}

TEST (LookAndFeelPictures, WithoutAnyStripTheKnobIsDrawnAsVectors)
{
    ConsoleLookAndFeel lookAndFeel ({ "none.png", "none.png", "none.png", "none.png" });
    Knob knob (-12.0, 12.0, 0.0);
    Patch patch (lookAndFeel, knob);
    const auto picture = pictures::snapshot (patch, "knob_vector_fallback");

    // Default rotary angles: from -144 to +144 degrees, so the middle points up.
    // The body is 0xff24262c blended a tenth of the way to the accent 0xff4fae78:
    // (36 + 4.3, 38 + 13.6, 44 + 7.6).
    EXPECT_TRUE (pictures::near (picture.getPixelAt (43, 60), juce::Colour (40, 52, 52), 2)) << pictures::describe (picture.getPixelAt (43, 60));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (43, 18), Colors::text, 12)) << pictures::describe (picture.getPixelAt (43, 18));

    // The value arc (accent) up to the pointer, the bare track (panel line) after it,
    // just outside the printed ticks.
    const auto valueArc = picture.getPixelAt (pixelAt (-72.0f, 40.0f).x, pixelAt (-72.0f, 40.0f).y);
    const auto track = picture.getPixelAt (pixelAt (72.0f, 40.0f).x, pixelAt (72.0f, 40.0f).y);
    EXPECT_TRUE (pictures::near (valueArc, Colors::accent, 12)) << pictures::describe (valueArc);
    EXPECT_TRUE (pictures::near (track, Colors::panelLine, 6)) << pictures::describe (track);
}

TEST (LookAndFeelPictures, TextButtonsGlowWhenOnAndDimWhenDisabled)
{
    ConsoleLookAndFeel lookAndFeel;
    const auto area = juce::Rectangle<int> (0, 0, 120, 38);

    const auto renderButton = [&] (const juce::String& name, bool on, bool enabled) {
        juce::TextButton button (on ? "ON" : "OFF");
        button.setSize (area.getWidth(), area.getHeight());
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        Patch patch (lookAndFeel, button, Colors::bg);
        return pictures::snapshot (patch, "button_" + name);
    };

    const auto off = renderButton ("off", false, true);
    const auto on = renderButton ("on", true, true);
    const auto disabled = renderButton ("disabled", false, false);

    // Off: the panel colour inside a panel-line outline.
    EXPECT_EQ (off.getPixelAt (10, 8), Colors::panel);
    EXPECT_TRUE (pictures::near (off.getPixelAt (60, 1), Colors::panelLine, 30)) << pictures::describe (off.getPixelAt (60, 1));

    // On: the accent at alpha 0x3d over the editor's fill: bg + (accent - bg) * 61 / 255.
    EXPECT_TRUE (pictures::near (on.getPixelAt (10, 8), juce::Colour (31, 55, 44), 2)) << pictures::describe (on.getPixelAt (10, 8));
    const auto outline = on.getPixelAt (60, 1);
    EXPECT_GT (outline.getGreen(), outline.getRed() + 60) << pictures::describe (outline);

    // Disabled: the dim text at half its alpha. The brightest text pixel of the enabled
    // button is about 0x85 green (textDim over the panel); half of it over the panel
    // lands about halfway to the panel's 0x1a.
    const auto textArea = juce::Rectangle<int> (30, 8, 60, 22);
    const auto brightest = [&textArea] (const juce::Image& image) {
        int best = 0;
        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                best = juce::jmax (best, static_cast<int> (image.getPixelAt (x, y).getGreen()));
        return best;
    };
    EXPECT_NEAR (brightest (off), 0x85, 10);
    EXPECT_NEAR (brightest (disabled), (0x85 + 0x1a) / 2, 10);
}

TEST (LookAndFeelPictures, HighlightedAndPressedButtonsBrighten)
{
    ConsoleLookAndFeel lookAndFeel;
    juce::TextButton button ("X");
    button.setSize (120, 38);

    struct Case
    {
        bool highlighted, down;
        juce::Colour expected; // 255 - (255 - c) / (1 + amount) for the panel's 24, 26, 31
    };

    for (const auto& c : { Case { false, false, Colors::panel }, Case { true, false, juce::Colour (37, 39, 43) },
                           Case { true, true, juce::Colour (48, 50, 55) }, Case { false, true, juce::Colour (48, 50, 55) } })
    {
        juce::Image image (juce::Image::ARGB, 120, 38, true);
        {
            juce::Graphics g (image);
            g.fillAll (Colors::bg);
            lookAndFeel.drawButtonBackground (g, button, Colors::panel, c.highlighted, c.down);
        }
        pictures::save (image, juce::String ("button_background_") + (c.highlighted ? "h" : "") + (c.down ? "d" : ""));
        EXPECT_TRUE (pictures::near (image.getPixelAt (10, 8), c.expected, 1))
            << c.highlighted << c.down << " " << pictures::describe (image.getPixelAt (10, 8));
    }
}

TEST (LookAndFeelPictures, OnlyTheHighlightedActiveMenuItemHasTheAccentBar)
{
    ConsoleLookAndFeel lookAndFeel;

    struct Case
    {
        const char* name;
        bool separator, active, highlighted;
        bool bar;
    };

    for (const auto& c : { Case { "highlighted", false, true, true, true }, Case { "plain", false, true, false, false },
                           Case { "inactive", false, false, true, false }, Case { "separator", true, true, true, false } })
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawPopupMenuBackground (g, 200, 24);
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, c.separator, c.active, c.highlighted, false, false,
                                           "Lead Vocal", {}, nullptr, nullptr);
        }
        pictures::save (image, juce::String ("menu_item_") + c.name);

        const auto barPixels = pictures::count (image, { 1, 2, 2, 20 }, [] (juce::Colour p) { return p == Colors::accent; });
        EXPECT_EQ (barPixels, c.bar ? 40 : 0);
        EXPECT_NE (image.getPixelAt (3, 12), Colors::accent);
    }
}

TEST (LookAndFeelPictures, PopupMenuLooksLikeTheConsole)
{
    // A whole menu as a producer sees it, for the eye; the checks are the corners'
    // rounding and the gradient's ends.
    ConsoleLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 220, 84, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, 220, 84);
        const char* items[] = { "Lead Vocal", "Drum Bus", "Acoustic Guitar" };

        for (int i = 0; i < 3; ++i)
            lookAndFeel.drawPopupMenuItem (g, { 0, 6 + 24 * i, 220, 24 }, false, true, i == 1, i == 0, i == 2,
                                           items[i], {}, nullptr, nullptr);
    }
    pictures::save (image, "popup_menu");

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (pictures::near (image.getPixelAt (100, 2), juce::Colour (0xff202329), 2));
    EXPECT_TRUE (pictures::near (image.getPixelAt (100, 82), juce::Colour (0xff1b1e23), 2));
}

TEST (LookAndFeelPictures, LinearSlidersHaveATrackAFillAndAThumb)
{
    ConsoleLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setSize (200, 30);
    Patch patch (lookAndFeel, slider);
    const auto picture = pictures::snapshot (patch, "linear_slider");

    const auto y = 15;
    EXPECT_TRUE (pictures::near (picture.getPixelAt (40, y), Colors::accent, 4)) << pictures::describe (picture.getPixelAt (40, y));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (170, y), Colors::panelLine, 4)) << pictures::describe (picture.getPixelAt (170, y));
    EXPECT_TRUE (pictures::near (picture.getPixelAt (100, y), Colors::text, 4)) << pictures::describe (picture.getPixelAt (100, y));
}
