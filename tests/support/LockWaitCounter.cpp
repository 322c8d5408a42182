#include "support/LockWaitCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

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
thread_local std::size_t threadWaitsOnHolder = 0, threadWaitsOnHolderAtWork = 0;
thread_local long long threadLongestOnHolderNs = 0, threadLongestAtWorkNs = 0;

std::atomic<const pthread_mutex_t*> watchedLoadLock{nullptr};

// The holder watch: its thread, the work counted, and the locks the counting threads took.
std::atomic<pid_t> watchedHolder{0};
std::atomic<std::size_t> holderWork[2];
constexpr std::size_t sharedSlots = 4096;
std::atomic<const pthread_mutex_t*> sharedLocks[sharedSlots];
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

// The locks each thread holds, in the order it took them (a recursive lock once per hold), and
// whether the watched holder worked under each.
constexpr int maxHeld = 32;
thread_local const pthread_mutex_t* held[maxHeld];
thread_local bool heldAtWork[maxHeld];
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

std::size_t firstSlot (const pthread_mutex_t* mutex) noexcept
{
    // Fibonacci hashing of the address, locks being at least 16 bytes apart.
    return static_cast<std::size_t> ((reinterpret_cast<std::uintptr_t> (mutex) >> 4) * 0x9e3779b97f4a7c15ull >> 52);
}

void addShared (const pthread_mutex_t* mutex) noexcept
{
    for (std::size_t i = 0, slot = firstSlot (mutex); i < sharedSlots; ++i, slot = (slot + 1) % sharedSlots)
    {
        const pthread_mutex_t* found = nullptr;
        if (sharedLocks[slot].compare_exchange_strong (found, mutex) || found == mutex)
            return;
    }
}

bool isShared (const pthread_mutex_t* mutex) noexcept
{
    for (std::size_t i = 0, slot = firstSlot (mutex); i < sharedSlots; ++i, slot = (slot + 1) % sharedSlots)
    {
        const auto* found = sharedLocks[slot].load (std::memory_order_relaxed);
        if (found == mutex)
            return true;
        if (found == nullptr)
            return false;
    }
    return false;
}

/** The counting thread's wait on the watched holder now in progress: the lock, and the wait's
    number, which the holder hands back once it has worked under that lock. */
std::atomic<const pthread_mutex_t*> holderLockWaitedOn{nullptr};
std::atomic<unsigned> holderWaitSerial{0}, holderWaitAtWork{0};

bool isWatchedHolder() noexcept
{
    thread_local pid_t self = 0;
    const auto holder = watchedHolder.load (std::memory_order_relaxed);
    if (holder == 0)
        return false;
    if (self == 0)
        self = currentThread();
    return self == holder;
}

/** On the watched holder, holding `mutex` after working under it. */
void markWaitAtWork (const pthread_mutex_t* mutex) noexcept
{
    if (holderLockWaitedOn.load() == mutex)
        holderWaitAtWork = holderWaitSerial.load();
}

long long nowNs() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return static_cast<long long> (now.tv_sec) * 1000000000ll + now.tv_nsec;
}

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
    {
        heldAtWork[numHeld] = false;
        held[numHeld++] = mutex;
    }

    if (counting && watchedHolder.load (std::memory_order_relaxed) != 0)
        addShared (mutex);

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
        if (heldAtWork[i] && isWatchedHolder())
            markWaitAtWork (mutex);
        for (int j = i; j + 1 < numHeld; ++j)
        {
            held[j] = held[j + 1];
            heldAtWork[j] = heldAtWork[j + 1];
        }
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

namespace
{
/** A counting thread's wait on a lock the watched holder holds: timed, and told apart by whether the
    holder works under the hold. */
int waitOnHolder (pthread_mutex_t* mutex) noexcept
{
    const auto serial = ++holderWaitSerial;
    holderLockWaitedOn = mutex;
    const auto start = nowNs();

    const auto result = call (glibcLock, "pthread_mutex_lock", mutex);

    const auto waited = nowNs() - start;
    holderLockWaitedOn = nullptr;
    ++threadWaitsOnHolder;
    threadLongestOnHolderNs = std::max (threadLongestOnHolderNs, waited);
    if (holderWaitAtWork.load() == serial)
    {
        ++threadWaitsOnHolderAtWork;
        threadLongestAtWorkNs = std::max (threadLongestAtWorkNs, waited);
    }

    if (result == 0)
        noteTaken (mutex);
    return result;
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

        const auto holder = watchedHolder.load (std::memory_order_relaxed);
        if (holder != 0 && __atomic_load_n (&mutex->__data.__owner, __ATOMIC_RELAXED) == holder)
            return waitOnHolder (mutex);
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

namespace
{
/** On the watched holder: whether the work counts, marking every shared lock it holds as worked under. */
bool noteHolderWork (testing_support::ScopedHolderWatch::Work work) noexcept
{
    if (numHeld == 0 ||
        (work == testing_support::ScopedHolderWatch::Work::heapOperation && !isShared (held[numHeld - 1])))
        return false;

    bool underShared = false;
    for (int i = 0; i < numHeld; ++i)
    {
        if (!isShared (held[i]))
            continue;
        underShared = true;
        heldAtWork[i] = true;
        markWaitAtWork (held[i]);
    }
    return underShared;
}
} // namespace

#endif

namespace testing_support
{
ScopedLoadLockWatch::ScopedLoadLockWatch (const pthread_mutex_t* mutex) { watchedLoadLock = mutex; }
ScopedLoadLockWatch::~ScopedLoadLockWatch() { watchedLoadLock = nullptr; }

ScopedLockWaitCounter::ScopedLockWaitCounter()
    : waitsAtStart (threadWaits), acrossAtStart (threadWaitsAcross), takesAtStart (threadLoadLockTakes),
      onHolderAtStart (threadWaitsOnHolder), atWorkAtStart (threadWaitsOnHolderAtWork),
      longestOnHolderBefore (threadLongestOnHolderNs), longestAtWorkBefore (threadLongestAtWorkNs),
      wasCounting (counting)
{
    threadLongestOnHolderNs = threadLongestAtWorkNs = 0;
    counting = true;
}

ScopedLockWaitCounter::~ScopedLockWaitCounter()
{
    counting = wasCounting;
    threadLongestOnHolderNs = std::max (threadLongestOnHolderNs, longestOnHolderBefore);
    threadLongestAtWorkNs = std::max (threadLongestAtWorkNs, longestAtWorkBefore);
}

bool ScopedLockWaitCounter::available() noexcept
{
#ifdef KORVO_SANITIZER_OWNS_LOCKS
    return false;
#else
    return true;
#endif
}

std::size_t ScopedLockWaitCounter::waits() const { return threadWaits - waitsAtStart; }
std::size_t ScopedLockWaitCounter::waitsOnHolder() const { return threadWaitsOnHolder - onHolderAtStart; }
std::size_t ScopedLockWaitCounter::waitsOnHolderAtWork() const { return threadWaitsOnHolderAtWork - atWorkAtStart; }
double ScopedLockWaitCounter::longestWaitOnHolderMs() const
{
    return static_cast<double> (threadLongestOnHolderNs) / 1e6;
}
double ScopedLockWaitCounter::longestWaitOnHolderAtWorkMs() const
{
    return static_cast<double> (threadLongestAtWorkNs) / 1e6;
}

ScopedHolderWatch::ScopedHolderWatch()
{
    for (auto& slot : sharedLocks)
        slot = nullptr;
    for (auto& count : holderWork)
        count = 0;
    watchedHolder = static_cast<pid_t> (syscall (SYS_gettid));
}

ScopedHolderWatch::~ScopedHolderWatch() { watchedHolder = 0; }

void ScopedHolderWatch::note ([[maybe_unused]] Work work) noexcept
{
#ifndef KORVO_SANITIZER_OWNS_LOCKS
    thread_local bool tracing = false;
    if (tracing || !isWatchedHolder() || !noteHolderWork (work))
        return;

    ++holderWork[static_cast<int> (work)];

    // KORVO_TRACE_HELD_WORK=1 prints where each one happens, to find the code that does it.
    if (std::getenv ("KORVO_TRACE_HELD_WORK") != nullptr)
    {
        tracing = true;
        void* frames[48];
        backtrace_symbols_fd (frames, backtrace (frames, 48), 2);
        static const char separator[] = "----\n";
        [[maybe_unused]] const auto written = write (2, separator, sizeof (separator) - 1);
        tracing = false;
    }
#endif
}

bool ScopedHolderWatch::onWatchedThread() noexcept
{
#ifndef KORVO_SANITIZER_OWNS_LOCKS
    return isWatchedHolder();
#else
    return false;
#endif
}

std::size_t ScopedHolderWatch::workUnderSharedLocks (Work work) const { return holderWork[static_cast<int> (work)]; }
std::size_t ScopedLockWaitCounter::waitsAcrossLoads() const { return threadWaitsAcross - acrossAtStart; }
std::size_t ScopedLockWaitCounter::loadLockTakes() const { return threadLoadLockTakes - takesAtStart; }
} // namespace testing_support
