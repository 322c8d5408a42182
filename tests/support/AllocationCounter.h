#pragma once

#include <pthread.h>

#include <cstddef>

namespace testing_support
{
/** Counts the heap operations of the current thread while it is alive: every allocation (malloc,
    calloc, realloc, the aligned forms, operator new) and every free (free, operator delete). The
    test program replaces glibc's allocation functions to see them all, including the malloc and
    realloc calls JUCE's buffers and arrays make directly; a sanitizer build counts through the
    sanitizer's own allocation hooks instead. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations plus frees: what a "no allocation" check expects to be 0. */
    std::size_t count() const { return allocations() + frees(); }

    std::size_t allocations() const;
    std::size_t frees() const;

    /** The bytes the allocations asked for, in all: a bound on the memory the work can have used. */
    std::size_t bytesAllocated() const;

private:
    std::size_t allocationsAtStart, freesAtStart, bytesAtStart;
    bool wasCounting;
};

/** Calls `observer` on every heap operation of every thread from now on, from inside the allocator
    (it must neither allocate nor lock); null stops it. */
void observeHeapOperations (void (*observer)() noexcept) noexcept;

/** Counts the heap operations (as ScopedAllocationCounter counts them) that the current thread makes
    while it holds the lock, however and wherever it took it: a thread that holds a lock the audio
    thread waits for only to copy or swap what it prepared outside must leave it at 0. Posting a
    message allocates, so a notification posted under the lock counts too. */
class ScopedLockHoldAllocationCounter
{
public:
    /** `lock` is a juce::CriticalSection, which is a recursive pthread mutex underneath. (A template,
        so that the hosts' checks that share this counter need not see JUCE.) */
    template <typename CriticalSection>
    explicit ScopedLockHoldAllocationCounter (const CriticalSection& lock)
        : ScopedLockHoldAllocationCounter (reinterpret_cast<const pthread_mutex_t*> (&lock))
    {
        static_assert (sizeof (CriticalSection) == sizeof (pthread_mutex_t),
                       "the lock-hold counter reads the lock as the pthread mutex it holds");
    }
    ~ScopedLockHoldAllocationCounter();

    std::size_t count() const;

private:
    explicit ScopedLockHoldAllocationCounter (const pthread_mutex_t* mutex);

    std::size_t operationsAtStart;
    const void* previousLock;
};
} // namespace testing_support
