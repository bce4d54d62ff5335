#pragma once

#include <juce_events/juce_events.h>

/**
    Keeps the framework's message thread out while an object with timers is torn
    down on another thread.

    The plug-in wrappers run their own message thread on Linux, and hosts destroy
    plug-in instances from threads of their own. The parameter state flushes itself
    from a timer on the message thread, and the framework does not wait for a timer
    callback that is already running when its owner is destroyed elsewhere: the
    callback would go on inside freed memory. Holding the message manager's lock
    while the timers go away means none of their callbacks is running, and none can
    start before they are gone.

    Declare it before the members it protects, so that it is destroyed after them,
    and call acquire() at the start of the owner's destructor. Never on the audio
    thread.
*/
class TeardownMessageLock
{
public:
    /** Holds nothing until acquire() is called. */
    TeardownMessageLock() = default;

    /** Releases the lock, if acquire() gained it. */
    ~TeardownMessageLock();

    /** How long acquire() waits for a message thread that does not answer. */
    static constexpr int defaultTimeoutMs = 2000;

    /**
        Locks the message thread out, unless there is no message manager or the
        calling thread is the message thread (or already holds its lock): then there
        is nothing to wait for.

        A message thread that does not dispatch within timeoutMs (a host that has
        stopped running the plug-in's event loop) is given up on, so that teardown
        never hangs the host; teardown then goes on unprotected, as it would
        without this lock.

        Returns true when teardown is safe from the message thread: the lock is held,
        or no lock is needed.
    */
    bool acquire (int timeoutMs = defaultTimeoutMs);

    /** True while this object holds the message manager's lock. */
    bool holdsLock() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeardownMessageLock)
};
