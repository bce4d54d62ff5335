#pragma once

namespace orvane::test
{
    /**
        Counts the locks the current thread takes while it exists: every call of
        pthread_mutex_lock, pthread_mutex_trylock, pthread_rwlock_rdlock and
        pthread_rwlock_wrlock made through the C library's exported entry points,
        which is how std::mutex and the framework's CriticalSection lock.

        This test binary interposes those functions and forwards every call to the
        C library; a call counts only while a counter is alive on the calling
        thread. Sanitizer builds leave the functions to the sanitizer's runtime,
        which intercepts them itself; there isActive() is false and nothing counts.
    */
    class LockCounter
    {
    public:
        /** Starts counting on this thread; counters may nest. */
        LockCounter() noexcept;

        /** Stops counting when the outermost counter ends. */
        ~LockCounter();

        /** Locks taken on this thread since this counter was created. */
        long getCount() const noexcept;

        /** Whether this build counts locks at all. */
        static bool isActive() noexcept;

        LockCounter (const LockCounter&) = delete;
        LockCounter& operator= (const LockCounter&) = delete;

    private:
        long startCount;
    };
}
