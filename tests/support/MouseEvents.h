#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane::test
{
    /** A left-button mouse event at a point of the component, for handing straight to
        its mouse handlers (no window needed). */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> at, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, at, now, clicks, false);
    }
} // namespace orvane::test
