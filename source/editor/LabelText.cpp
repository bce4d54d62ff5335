#include "editor/LabelText.h"

juce::String stripDecimals (const juce::String& text)
{
    const auto point = text.indexOfChar ('.');

    if (point < 0)
        return text;

    auto end = point + 1;

    while (end < text.length() && juce::CharacterFunctions::isDigit (text[end]))
        ++end;

    return text.substring (0, point) + text.substring (end);
}
