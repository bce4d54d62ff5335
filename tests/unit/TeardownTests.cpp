#include <gtest/gtest.h>

#include "processor/TeardownMessageLock.h"
#include "unit/ProcessorTestAccess.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Instances destroyed by a host thread while the message thread runs the parameter
// state's timer. The test process's main thread is its message thread; here it plays
// the plug-in wrapper's message thread and dispatches, while a second thread plays
// the host.

namespace juce
{
    // The framework's own event-loop step, as its plug-in wrappers use it on Linux.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Runs hostWork on a thread of its own while this (the message) thread dispatches.
    void runOnHostThreadWhileDispatching (const std::function<void()>& hostWork)
    {
        std::atomic<bool> finished { false };
        std::thread host ([&] {
            hostWork();
            finished = true;
        });

        while (! finished)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        host.join();
    }

    // Drains whatever is still queued, as a message thread would after the test.
    void dispatchPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Holds the message thread inside the parameter state's timer callback for a while,
    // so that a destructor on another thread surely overlaps it.
    struct SlowTreeListener : juce::ValueTree::Listener
    {
        std::atomic<bool> entered { false };
        std::atomic<bool> left { false };

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || entered)
                return;

            entered = true;
            juce::Thread::sleep (300);
            left = true;
        }
    };
}

TEST (Teardown, DestroyingOnAHostThreadWaitsForTheRunningTimerCallback)
{
    SlowTreeListener listener;
    bool callbackFinishedFirst = false;
    bool callbackStarted = false;

    runOnHostThreadWhileDispatching ([&] {
        auto processor = std::make_unique<OrvaneChannelProcessor>();
        processor->valueTreeState.state.addListener (&listener);

        // A changed parameter gives the state's timer something to flush into the tree.
        orvane::test::setParam (*processor, orvane::ParamIDs::mfGain, 6.0f);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! listener.entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        callbackStarted = listener.entered;
        processor.reset();
        callbackFinishedFirst = listener.left;

        // Reported here, at once: with the fault, the message thread goes on inside the
        // freed instance and may take the process down before the test ends.
        if (callbackStarted && ! callbackFinishedFirst)
            ADD_FAILURE() << "the instance was destroyed while its timer callback was still running on the message thread";
    });

    dispatchPendingMessages();

    EXPECT_TRUE (callbackStarted) << "the parameter state's timer never flushed the change";
}

TEST (Teardown, LockIsHeldOnlyWhereItIsNeededAndNeverHangs)
{
    // On the message thread itself there is nothing to wait for.
    {
        TeardownMessageLock lock;
        EXPECT_TRUE (lock.acquire());
        EXPECT_FALSE (lock.holdsLock());
    }

    // From another thread, with the message thread dispatching: the lock is held until
    // the object goes away.
    bool gained = false;
    bool lockedWhileHeld = false;
    bool lockedAfterwards = true;

    runOnHostThreadWhileDispatching ([&] {
        auto* messageManager = juce::MessageManager::getInstance();
        {
            TeardownMessageLock lock;
            gained = lock.acquire() && lock.holdsLock();
            lockedWhileHeld = messageManager->currentThreadHasLockedMessageManager();
        }
        lockedAfterwards = messageManager->currentThreadHasLockedMessageManager();
    });

    EXPECT_TRUE (gained);
    EXPECT_TRUE (lockedWhileHeld);
    EXPECT_FALSE (lockedAfterwards);

    // A message thread that does not dispatch is given up on after the timeout.
    constexpr int timeoutMs = 150;
    bool acquired = true;
    double waitedMs = 0.0;

    std::thread host ([&] {
        TeardownMessageLock lock;
        const auto start = std::chrono::steady_clock::now();
        acquired = lock.acquire (timeoutMs);
        waitedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    });
    host.join();

    EXPECT_FALSE (acquired);
    EXPECT_GE (waitedMs, timeoutMs * 0.9);
    EXPECT_LT (waitedMs, timeoutMs + 2000.0);

    // The abandoned request is still queued; dispatching it must not block the message thread.
    const auto drainStart = std::chrono::steady_clock::now();
    dispatchPendingMessages();
    const std::chrono::duration<double, std::milli> drained = std::chrono::steady_clock::now() - drainStart;
    EXPECT_LT (drained.count(), 1000.0);
}
