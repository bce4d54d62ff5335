#pragma once

#include <juce_core/juce_core.h>

/**
    The text without its first decimal point and the digits that follow it, so
    that a scale label reads "-18 dB" rather than "-18.0 dB". A text without a
    point comes back unchanged; only the first point is handled.
*/
juce::String stripDecimals (const juce::String& text);
