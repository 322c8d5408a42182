#pragma once

#include <pthread.h>

#include <cstddef>

namespace testing_support
{
/** Names the lock a background-preset load holds (a processor's documentLoadLock) while it lives:
    each thread that takes it notes the locks it held already, which it then holds across the load,
    for ScopedLockWaitCounter. One at a time; create it before the threads start. */
class ScopedLoadLockWatch
{
public:
    /** `lock` is a juce::CriticalSection, a recursive pthread mutex underneath. */
    template <typename CriticalSection>
    explicit ScopedLoadLockWatch (const CriticalSection& lock)
        : ScopedLoadLockWatch (reinterpret_cast<const pthread_mutex_t*> (&lock))
    {
        static_assert (sizeof (CriticalSection) == sizeof (pthread_mutex_t),
                       "the watch reads the lock as the pthread mutex it holds");
    }
    ~ScopedLoadLockWatch();

private:
    explicit ScopedLoadLockWatch (const pthread_mutex_t* mutex);
};

/** Counts, on the current thread while it lives, the times it found a lock held by another thread
    (a try first, then the wait): every such wait, and those on a lock the other thread held across
    a load of the watched lock (the watched lock itself, or one it took before it). Counts no time,
    so a slow machine changes nothing. The test programs replace pthread_mutex_lock to see every
    lock; a sanitizer build, whose runtime owns that function, counts nothing (available()). */
class ScopedLockWaitCounter
{
public:
    ScopedLockWaitCounter();
    ~ScopedLockWaitCounter();

    static bool available() noexcept;

    std::size_t waits() const;
    std::size_t waitsAcrossLoads() const;
    /** How many times this thread took the watched lock at all. */
    std::size_t loadLockTakes() const;

private:
    std::size_t waitsAtStart, acrossAtStart, takesAtStart;
    bool wasCounting;
};
} // namespace testing_support
