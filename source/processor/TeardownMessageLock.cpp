#include "processor/TeardownMessageLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

TeardownMessageLock::~TeardownMessageLock()
{
    if (held)
        lock.exit();
}

bool TeardownMessageLock::acquire (int timeoutMs)
{
    if (held)
        return true;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr
        || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return true;

    // The framework's lock waits without a limit; a watchdog aborts the wait when the
    // message thread does not answer in time.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> guard (mutex);

        if (! finished.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return done; }))
            lock.abort();
    });

    held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        done = true;
    }

    finished.notify_one();
    watchdog.join();
    return held;
}
