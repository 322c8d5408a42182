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
    a load of the watched lock (the watched lock itself, or one it took before it). Its counts take
    no time into account, so a slow machine changes nothing (the longest waits it gives are figures
    only). The test programs replace pthread_mutex_lock to see every lock; a sanitizer build, whose
    runtime owns that function, counts nothing (available()). */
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

    /** While a ScopedHolderWatch lives: the waits on a lock its thread held, and of those the ones
        in which that thread worked under the hold (before or during the wait). */
    std::size_t waitsOnHolder() const;
    std::size_t waitsOnHolderAtWork() const;
    /** The longest of each in milliseconds: a figure to report, never to assert (the machine's load
        sets it). */
    double longestWaitOnHolderMs() const;
    double longestWaitOnHolderAtWorkMs() const;

private:
    std::size_t waitsAtStart, acrossAtStart, takesAtStart, onHolderAtStart, atWorkAtStart;
    long long longestOnHolderBefore, longestAtWorkBefore;
    bool wasCounting;
};

/** Watches the thread that creates it (the host's message thread) from the side of the threads that
    count their waits (ScopedLockWaitCounter: the audio thread): the work it does while it holds a
    lock one of them has taken since the watch began, and whether it did any under each hold they
    waited on. A lock the audio thread takes is one it may wait on; what its holder does under it
    must be constant, and heap operations and the window system's round trips are not. So that every
    such lock is known, let the counting thread take them before the watched thread works. One at a
    time; create it before the counting threads start. */
class ScopedHolderWatch
{
public:
    enum class Work
    {
        /** A heap operation while the innermost lock held is one the counting threads take (the
            message queue grows its own storage under its own lock when a prepared update is
            posted, which the message thread may do under a listener's lock). */
        heapOperation,
        /** A request to or a reply from the X server, under any lock the counting threads take. */
        windowSystem,
    };

    ScopedHolderWatch();
    ~ScopedHolderWatch();

    /** Any thread, also from inside the allocator or an I/O call: allocates nothing and takes no lock.
        Counts only on the watched thread. */
    static void note (Work work) noexcept;
    static bool onWatchedThread() noexcept;

    std::size_t workUnderSharedLocks (Work work) const;
};
} // namespace testing_support
