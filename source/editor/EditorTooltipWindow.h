#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
    /**
        The editor's tooltip window: the framework's, shown inside the editor's own
        window, and shown whenever the mouse rests on a control there.

        On Linux the framework shows a tip only after its process has had the
        keyboard focus, and a plug-in's window inside a host often never gets it:
        the host's window keeps the focus, so no tip would ever appear until the
        producer clicked into the plug-in. The window under the mouse is the one
        the producer is looking at, so this window does not ask; it still shows
        nothing while a mouse button is down or a modal window blocks the control.
    */
    class EditorTooltipWindow : public juce::TooltipWindow
    {
    public:
        /** A window inside parent (which must not be null), with the delay before
            a tip appears. */
        EditorTooltipWindow (juce::Component& parent, int delayMilliseconds);

        /** The control's tooltip, unless a mouse button is down or the control is
            blocked by a modal window. */
        juce::String getTipFor (juce::Component& component) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTooltipWindow)
    };
} // namespace orvane
