#include "support/LockWaitCounter.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

// The sanitizers' runtimes own pthread_mutex_lock (they follow every lock through it): their builds
// replace nothing and count nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KORVO_SANITIZER_OWNS_LOCKS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KORVO_SANITIZER_OWNS_LOCKS 1
#endif

namespace
{
// Plain thread-local values: no constructor runs for them, so any lock on any thread may read them.
thread_local bool counting = false;
thread_local std::size_t threadWaits = 0, threadWaitsAcross = 0, threadLoadLockTakes = 0;

std::atomic<const pthread_mutex_t*> watchedLoadLock{nullptr};
} // namespace

#ifndef KORVO_SANITIZER_OWNS_LOCKS

namespace
{
using MutexCall = int (*) (pthread_mutex_t*);

MutexCall lookUp (const char* name) noexcept { return reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, name)); }

// glibc's own functions, past these: looked up before main, while one thread runs; a lock taken
// earlier (static initialisation) looks its function up itself.
const MutexCall glibcLock = lookUp ("pthread_mutex_lock");
const MutexCall glibcTryLock = lookUp ("pthread_mutex_trylock");
const MutexCall glibcUnlock = lookUp ("pthread_mutex_unlock");

int call (MutexCall function, const char* name, pthread_mutex_t* mutex) noexcept
{
    return (function != nullptr ? function : lookUp (name)) (mutex);
}

// The locks each thread holds, in the order it took them (a recursive lock once per hold).
constexpr int maxHeld = 32;
thread_local const pthread_mutex_t* held[maxHeld];
thread_local int numHeld = 0;

/** A thread inside a load: the locks it held when it took the watched lock. */
struct LoadHolder
{
    std::atomic<pid_t> thread{0};
    std::atomic<int> numHeld{0};
    std::atomic<const pthread_mutex_t*> held[maxHeld];
};

constexpr int maxLoadHolders = 8;
LoadHolder loadHolders[maxLoadHolders];

pid_t currentThread() noexcept { return static_cast<pid_t> (syscall (SYS_gettid)); }

int holdsOf (const pthread_mutex_t* mutex) noexcept
{
    int holds = 0;
    for (int i = 0; i < numHeld; ++i)
        holds += held[i] == mutex ? 1 : 0;
    return holds;
}

void noteTaken (pthread_mutex_t* mutex) noexcept
{
    if (numHeld < maxHeld)
        held[numHeld++] = mutex;

    if (mutex != watchedLoadLock.load (std::memory_order_relaxed) || holdsOf (mutex) != 1)
        return;

    const auto self = currentThread();
    for (auto& holder : loadHolders)
    {
        pid_t none = 0;
        if (holder.thread.compare_exchange_strong (none, self))
        {
            const auto before = numHeld - 1;
            for (int i = 0; i < before; ++i)
                holder.held[i] = held[i];
            holder.numHeld = before;
            return;
        }
    }
}

void noteReleased (pthread_mutex_t* mutex) noexcept
{
    for (int i = numHeld; --i >= 0;)
    {
        if (held[i] != mutex)
            continue;
        for (int j = i; j + 1 < numHeld; ++j)
            held[j] = held[j + 1];
        --numHeld;
        break;
    }

    if (mutex != watchedLoadLock.load (std::memory_order_relaxed) || holdsOf (mutex) != 0)
        return;

    const auto self = currentThread();
    for (auto& holder : loadHolders)
    {
        if (holder.thread.load() == self)
        {
            holder.numHeld = 0;
            holder.thread = 0;
        }
    }
}

/** Whether the thread holding `mutex` took it before a load it is in, or it is the load's lock. */
bool heldAcrossALoad (const pthread_mutex_t* mutex) noexcept
{
    if (mutex == watchedLoadLock.load (std::memory_order_relaxed))
        return true;

    const auto owner = __atomic_load_n (&mutex->__data.__owner, __ATOMIC_RELAXED);
    if (owner == 0)
        return false;

    for (auto& holder : loadHolders)
    {
        if (holder.thread.load() != owner)
            continue;
        const auto count = holder.numHeld.load();
        for (int i = 0; i < count; ++i)
            if (holder.held[i].load() == mutex)
                return true;
    }
    return false;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    if (counting)
    {
        if (mutex == watchedLoadLock.load (std::memory_order_relaxed))
            ++threadLoadLockTakes;

        if (call (glibcTryLock, "pthread_mutex_trylock", mutex) == 0)
        {
            noteTaken (mutex);
            return 0;
        }

        ++threadWaits;
        if (heldAcrossALoad (mutex))
            ++threadWaitsAcross;
    }

    const auto result = call (glibcLock, "pthread_mutex_lock", mutex);
    if (result == 0)
        noteTaken (mutex);
    return result;
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    const auto result = call (glibcTryLock, "pthread_mutex_trylock", mutex);
    if (result == 0)
        noteTaken (mutex);
    return result;
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex) noexcept
{
    noteReleased (mutex);
    return call (glibcUnlock, "pthread_mutex_unlock", mutex);
}

#endif

namespace testing_support
{
ScopedLoadLockWatch::ScopedLoadLockWatch (const pthread_mutex_t* mutex) { watchedLoadLock = mutex; }
ScopedLoadLockWatch::~ScopedLoadLockWatch() { watchedLoadLock = nullptr; }

ScopedLockWaitCounter::ScopedLockWaitCounter()
    : waitsAtStart (threadWaits), acrossAtStart (threadWaitsAcross), takesAtStart (threadLoadLockTakes),
      wasCounting (counting)
{
    counting = true;
}

ScopedLockWaitCounter::~ScopedLockWaitCounter() { counting = wasCounting; }

bool ScopedLockWaitCounter::available() noexcept
{
#ifdef KORVO_SANITIZER_OWNS_LOCKS
    return false;
#else
    return true;
#endif
}

std::size_t ScopedLockWaitCounter::waits() const { return threadWaits - waitsAtStart; }
std::size_t ScopedLockWaitCounter::waitsAcrossLoads() const { return threadWaitsAcross - acrossAtStart; }
std::size_t ScopedLockWaitCounter::loadLockTakes() const { return threadLoadLockTakes - takesAtStart; }
} // namespace testing_support
