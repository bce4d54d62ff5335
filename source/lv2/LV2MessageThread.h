#pragma once

#include <juce_events/juce_events.h>

namespace orvane::lv2
{
    /**
        The framework's message loop for the plug-ins' instances.

        A host calls an LV2 plug-in from its own threads and runs no framework
        message loop, yet the processor's parameter state, its timers and its
        asynchronous updates need one. While no editor is open, this thread is the
        message thread and dispatches the framework's messages. While an editor is
        open, the host's interface thread takes over (HostDrivenMessages): the
        editor's windows must be served by the thread that created them, and the
        host calls the editor's idle function there.

        Held through juce::SharedResourcePointer by every instance of the module,
        so there is one thread however many instances a host creates.
    */
    class LV2MessageThread : private juce::Thread
    {
    public:
        /** Starts the thread and waits until it is the message thread. */
        LV2MessageThread();

        /** Stops the dispatching and the thread. */
        ~LV2MessageThread() override;

        /** Starts dispatching on this thread (after stop()). */
        void start();

        /** Stops dispatching and waits for the thread to end. */
        void stop();

        /** Dispatches every message and window event that is waiting on the calling
            thread, then returns. */
        static void dispatchWaiting();

    private:
        void run() override;

        juce::WaitableEvent started;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV2MessageThread)
    };

} // namespace orvane::lv2
