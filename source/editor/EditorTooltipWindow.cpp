#include "editor/EditorTooltipWindow.h"

namespace orvane
{
    EditorTooltipWindow::EditorTooltipWindow (juce::Component& parent, int delayMilliseconds)
        : juce::TooltipWindow (&parent, delayMilliseconds)
    {
        // The look-and-feel draws rounded corners, which show the editor beneath.
        setOpaque (false);
    }

    juce::String EditorTooltipWindow::getTipFor (juce::Component& component)
    {
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component.isCurrentlyBlockedByAnotherModalComponent())
            return {};

        if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
            return client->getTooltip();

        return {};
    }
} // namespace orvane
