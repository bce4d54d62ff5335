/*
 * Runs the framework's message loop on a thread of its own. run() claims the message thread,
 * signals started, then dispatches one message at a time and sleeps briefly when none waits, until
 * stop() asks it to exit. dispatchWaiting drains the queue on whatever thread calls it.
 */
#include "lv2/LV2MessageThread.h"

namespace juce
{
    // The framework's Linux message queue: dispatches one message or window
    // event; returns false when none was waiting.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace orvane::lv2
{
    namespace
    {
        constexpr int startTimeoutMs = 10000;
        constexpr int idleSleepMs = 1;
    } // namespace

    LV2MessageThread::LV2MessageThread() : juce::Thread ("Orvane LV2 messages")
    {
        start();
    }

    LV2MessageThread::~LV2MessageThread()
    {
        stop();
    }

    void LV2MessageThread::start()
    {
        if (isThreadRunning())
            return;

        started.reset();
        startThread();
        // started is reset first so that a restart waits for its own signal; the wait is capped at
        // ten seconds.
        started.wait (startTimeoutMs);
    }

    void LV2MessageThread::stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    void LV2MessageThread::run()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (idleSleepMs);
    }

    void LV2MessageThread::dispatchWaiting()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
} // namespace orvane::lv2
