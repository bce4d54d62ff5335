#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Filmstrip.h"

/**
    The console look of the framework's own widgets: the colour scheme, the house
    typeface as the default face, flat rounded text buttons that glow in the accent
    colour when on, dark popup menus with an accent bar on the highlighted item,
    and rotary knobs drawn from pre-rendered filmstrips inside a printed scale.

    A slider's property "filmstrip" ("gain", "freq" or "other") chooses the strip
    of that colour; anything else, or a strip that did not load, draws the main
    strip, and without that the knob is drawn as vectors. A text button's property
    "compact" selects the smaller button font.

    The editor owns one and sets it on itself, so every child inherits it. Detach
    it from every component before destroying it.
*/
class ConsoleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The original file names of the four knob strips. */
    struct StripFiles
    {
        juce::String main = "knob_strip_main.png";
        juce::String gain = "knob_strip_gain.png";
        juce::String freq = "knob_strip_freq.png";
        juce::String other = "knob_strip_other.png";
    };

    /** Sets the colours and the default typeface and decodes the four embedded strips. */
    ConsoleLookAndFeel();

    /** The same with other strip file names; a name that no resource has leaves
        that strip empty, as a missing resource would. */
    explicit ConsoleLookAndFeel (const StripFiles& files);

    /** Flat rounded background, tinted in the button's "on" colour while toggled on. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Bold house font: 0.33 of the height (10 to 13) for a compact button, else the
        height less 6 (11 to 15). */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** The button text on one line, shrunk in half-pixel steps until it fits. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A dark rounded panel with a hairline edge. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /** Room for the tip laid out as drawTooltip draws it: beside the mouse, on
        the side facing the middle of parentArea, and inside it. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    /** A tip in the menus' look: a dark rounded panel with a hairline edge and
        an accent bar at its left, the text in the house face, wrapped. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The house face at the framework's menu size. Text is drawn with the
        typeface of the process's default look-and-feel, not of this one, so a
        plain default font would reach the menus in the system's face. */
    juce::Font getPopupMenuFont() override;

    /** Makes the menu window see-through: the framework fills an opaque menu
        window white before the rounded background is drawn, which shows in its
        corners. */
    void preparePopupMenuWindow (juce::Component& window) override;

    /** The framework's flags, plus a window with an alpha channel where the
        desktop can show one, so the rounded corners show what lies beneath. */
    int getMenuWindowFlags() override;

    /** The framework's item, plus an accent bar at the left of the highlighted one. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** The house font at 13 pixels. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The house font at the label's height less 4 (10 to 15 pixels). */
    juce::Font getLabelFont (juce::Label& label) override;

    /** A rounded track with an accent fill and a round thumb for linear sliders. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** The printed scale, the zero marker, the end labels and the knob itself. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** The font for a button text: font itself when the text fits on one line in
        width, else the first of font's height less 0.5, less 1, ... that fits or
        is 8 pixels or less (the bold house font at that height). */
    static juce::Font shrinkToFit (juce::Font font, const juce::String& text, float width);

    /** The strip a slider with this "filmstrip" property draws from; null when no
        usable strip is left and the knob is drawn as vectors. */
    const Filmstrip* stripFor (const juce::String& kind) const noexcept;

private:
    void drawVectorKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float tickLength,
                         float sliderPos, float startAngle, float endAngle, juce::Slider& slider);

    Filmstrip mainStrip, gainStrip, freqStrip, otherStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleLookAndFeel)
};
