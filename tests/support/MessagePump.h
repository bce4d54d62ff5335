#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's own step of its message loop (Linux); the tests run without
    // modal loops, so they drive the queue with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace orvane::test
{
    /** Runs the message loop on this (the message) thread for about this long:
        timers fire and asynchronous updates are delivered, as in a host. */
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    }
} // namespace orvane::test
