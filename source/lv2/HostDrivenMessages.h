#pragma once

#include "lv2/LV2MessageThread.h"

#include <juce_events/juce_events.h>

namespace orvane::lv2
{
    /**
        Hands the message loop to the host's interface thread for as long as one
        is held: the first holder stops the module's own message thread and makes
        the calling thread the message thread; the last one to go starts the
        module's thread again. Held, through juce::SharedResourcePointer, by each
        open editor.
    */
    class HostDrivenMessages
    {
    public:
        /** Stops the module's message thread and makes this thread the message thread. */
        HostDrivenMessages();

        /** Starts the module's message thread again. */
        ~HostDrivenMessages();

        /** Dispatches every message that is waiting, then returns. Called from the
            host's idle callback on its interface thread. */
        void dispatchPending();

    private:
        juce::SharedResourcePointer<LV2MessageThread> thread;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostDrivenMessages)
    };
} // namespace orvane::lv2
