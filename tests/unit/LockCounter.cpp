// Interposes the C library's lock entry points to count, per thread, the locks a
// piece of code takes. Defining them in the executable makes every shared library
// (the C++ runtime's std::mutex, the framework's CriticalSection) call these; each
// forwards to the C library's own function, found with dlsym.

#include "unit/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ORVANE_HOOK_LOCKS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define ORVANE_HOOK_LOCKS 0
 #endif
#endif
#ifndef ORVANE_HOOK_LOCKS
 #define ORVANE_HOOK_LOCKS 1
#endif

namespace
{
    thread_local int activeCounters = 0;
    thread_local long lockCount = 0;

    inline void noteLock() noexcept
    {
        if (activeCounters > 0)
            ++lockCount;
    }

#if ORVANE_HOOK_LOCKS
    template <typename Function>
    Function next (const char* name) noexcept
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }
#endif
}

#if ORVANE_HOOK_LOCKS
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        noteLock();
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        noteLock();
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        noteLock();
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        noteLock();
        return real (lock);
    }
}
#endif

namespace orvane::test
{
    LockCounter::LockCounter() noexcept : startCount (lockCount)
    {
        ++activeCounters;
    }

    LockCounter::~LockCounter()
    {
        --activeCounters;
    }

    long LockCounter::getCount() const noexcept
    {
        return lockCount - startCount;
    }

    bool LockCounter::isActive() noexcept
    {
        return ORVANE_HOOK_LOCKS != 0;
    }
}
