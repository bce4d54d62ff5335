#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The illuminated push button every switch of the channel page is drawn as: a
    dark recess, a cap with shadows and gloss that sinks a little and glows in its
    lamp colour when lit. Drawing only; it keeps no state.
*/
class LampButton
{
public:
    /** Paints one button into bounds and returns its cap face (moved down when
        lit, as a pressed cap is), on which the caller writes its text. */
    static juce::Rectangle<float> body (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit, juce::Colour lamp);

    /** Writes a text centred on a cap face: bright and bold when lit, dim otherwise,
        in the house font at this height shrunk to maximumWidth when needed. */
    static void text (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> face, bool lit,
                      float maximumWidth, float height);

    /** Black and white at an alpha byte: the shadows and highlights of the hardware. */
    static juce::Colour shade (int alpha) { return juce::Colours::black.withAlpha (static_cast<juce::uint8> (alpha)); }
    static juce::Colour light (int alpha) { return juce::Colours::white.withAlpha (static_cast<juce::uint8> (alpha)); }

    LampButton() = delete;
};

/** The raw value of a two-state parameter counts as on above one half. */
inline bool isSwitchedOn (const std::atomic<float>* raw) noexcept
{
    return raw != nullptr && raw->load() > 0.5f;
}
