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
        open, the host's interface thread takes over (see HostDrivenMessages): the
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

    private:
        void run() override;

        juce::WaitableEvent started;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV2MessageThread)
    };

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
