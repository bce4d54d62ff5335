#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The palette every drawing routine of the editor takes its colours from
    (ARGB). The processor's sources see it too, so nothing here may need more
    than the graphics module.
*/
namespace Colors
{
    /** Editor fill and the window background. */
    inline const juce::Colour bg { 0xff101114 };

    /** Header band, button and combo-box fill, meter and display backgrounds, rack panels. */
    inline const juce::Colour panel { 0xff181a1f };

    /** Hairlines, outlines, unfilled arcs and tracks. */
    inline const juce::Colour panelLine { 0xff2a2d34 };

    /** Bright text, pointers and thumbs. */
    inline const juce::Colour text { 0xffe2e4e8 };

    /** Captions, scale labels and unlit text. */
    inline const juce::Colour textDim { 0xff80858e };

    /** The green accent: lit switches, fills and the brand text. */
    inline const juce::Colour accent { 0xff4fae78 };

    /** The second accent, used by the EQ curve display. */
    inline const juce::Colour accent2 { 0xff5a83b0 };

    /** The polarity lamp and the EQ curve display. */
    inline const juce::Colour amber { 0xffe0a23c };

    /** Gain-reduction history. */
    inline const juce::Colour neutral { 0xff9098a4 };

    /** Gain-reduction history. */
    inline const juce::Colour danger { 0xffd9554a };

    /** Bar meters: low, middle and top range (the top colour also marks a clip). */
    inline const juce::Colour meterLo { 0xff4caf6e };
    inline const juce::Colour meterMid { 0xfff2c14c };
    inline const juce::Colour meterHi { 0xffe05a4e };

    /** Knob accents; each also selects the filmstrip of the same hue. */
    inline const juce::Colour knobGain { 0xffb98a4e };
    inline const juce::Colour knobFreq { 0xff5b7e9c };
    inline const juce::Colour knobOther { 0xff5fa07a };

    /** The lamps of the Silk mode selector. They match neutral, danger and accent2
        today but are separate so that the selector can be retuned on its own. */
    inline const juce::Colour bloomOff { 0xff9098a4 };
    inline const juce::Colour bloomAir { 0xffd9554a };
    inline const juce::Colour bloomBody { 0xff5a83b0 };
} // namespace Colors
