/*
 * Counts heap operations per thread by hooking every allocation and free. Plain builds replace the
 * C allocation functions and the global new and delete operators, forwarding to glibc's own;
 * sanitizer builds install the sanitizer's allocation hooks instead. Each hook reaches
 * noteAllocation or noteFree, which bump thread-local totals while counting is on, count
 * operations made while this thread owns a watched mutex, and call an optional process-wide
 * observer. The scoped counters never reset these totals: they snapshot them on construction,
 * report the difference and restore the previous flag or lock on destruction, so they nest.
 */
#include "support/AllocationCounter.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The thread and address sanitizers bring their own allocation functions, which these would clash
// with; their builds count through the hooks the sanitizer calls on every allocation and free.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KORVO_SANITIZER_OWNS_ALLOCATION 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Either detection route defines the same macro, so compilers offering only one of them are
// covered.
#define KORVO_SANITIZER_OWNS_ALLOCATION 1
#endif

namespace
{
// Plain thread-local integers: reading them never allocates, even inside malloc.
thread_local bool counting = false;
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadFrees = 0;
thread_local std::size_t threadBytes = 0;

// The lock whose holds are watched on this thread: JUCE's CriticalSection is a recursive pthread
// mutex, whose owner field names the thread holding it.
thread_local const pthread_mutex_t* watchedLock = nullptr;
// Kernel thread id of the watching thread, compared with the mutex's owner field.
thread_local pid_t watchingThread = 0;
// Grows only while this thread owns the watched lock.
thread_local std::size_t operationsUnderWatchedLock = 0;

// Set while a backtrace is printed, so heap operations made by the printing itself are not traced
// again.
thread_local bool tracing = false;

// Atomic because any thread may read it inside an allocation while a test sets or clears it.
std::atomic<void (*)() noexcept> heapOperationObserver{nullptr};

inline void noteUnderWatchedLock() noexcept
{
    // The owner field is read with a relaxed atomic load since other threads write it as they take
    // and release the lock; it equals this thread's id only while this thread holds it, recursive
    // holds included.
    if (watchedLock == nullptr || __atomic_load_n (&watchedLock->__data.__owner, __ATOMIC_RELAXED) != watchingThread)
        return;

    ++operationsUnderWatchedLock;

    // KORVO_TRACE_LOCK_HOLDS=1 prints where each one happens, to find a holder that does too much.
    if (!tracing && std::getenv ("KORVO_TRACE_LOCK_HOLDS") != nullptr)
    {
        tracing = true;
        // Up to 40 return addresses, written straight to standard error without going through
        // stdio.
        void* frames[40];
        backtrace_symbols_fd (frames, backtrace (frames, 40), 2);
        static const char separator[] = "----\n";
        // The result is kept only to silence unused-result warnings; a failed write is ignored.
        [[maybe_unused]] const auto written = write (2, separator, sizeof (separator) - 1);
        tracing = false;
    }
}

inline void notifyObserver() noexcept
{
    // A relaxed load is enough because only the pointer itself is shared.
    if (auto* observer = heapOperationObserver.load (std::memory_order_relaxed))
        observer();
}

inline void noteAllocation (std::size_t bytes) noexcept
{
    if (counting)
    {
        ++threadAllocations;
        threadBytes += bytes;
    }
    // Lock holds and the observer see every allocation, whether or not a counter is active.
    noteUnderWatchedLock();
    notifyObserver();
}

inline void noteFree (void* p) noexcept
{
    // Freeing null is no heap operation, so it is neither counted nor observed.
    if (counting && p != nullptr)
        ++threadFrees;
    if (p != nullptr)
    {
        noteUnderWatchedLock();
        notifyObserver();
    }
}
} // namespace

#ifdef KORVO_SANITIZER_OWNS_ALLOCATION

#include <sanitizer/allocator_interface.h>

namespace
{
// Adapters from the sanitizer's hook signatures to the shared bookkeeping.
void onSanitizerAllocation (const volatile void*, std::size_t size) { noteAllocation (size); }
void onSanitizerFree (const volatile void* p) { noteFree (const_cast<void*> (p)); }

// Installed before main, while the program has one thread, as the sanitizer asks.
[[maybe_unused]] const int sanitizerHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerFree);
} // namespace

#else

// glibc lets a program replace malloc and its family; its own implementations stay reachable under
// these names, and everything it allocates internally goes through the replacements too.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);

    // Each replacement notes the operation first, then forwards to glibc's implementation under
    // its internal name, so nothing here allocates through the replacements again.
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // The requested bytes are count times size.
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Growing, shrinking, allocating (null) and freeing (size 0) all touch the heap.
        noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        noteFree (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // Alignment must be a power of two and at least a pointer's size: 8 on a 64-bit build
        // passes, 12 fails since 12 & 11 is 8. An invalid request is rejected before it is counted
        // and leaves result untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation (size);
        auto* p = __libc_memalign (alignment, size);

        // On failure result is also left unchanged, and ENOMEM is returned.
        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}

namespace
{
// Zero bytes become one, so operator new still returns a distinct non-null pointer; a failed
// allocation throws bad_alloc as operator new must.
void* allocate (std::size_t size)
{
    noteAllocation (size);

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);

    if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    noteFree (p);
    __libc_free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms reuse the throwing path and turn its bad_alloc into null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Every delete form, sized or aligned, ends in release; free needs neither the size nor the
// alignment.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#endif

namespace testing_support
{
// Replaces any earlier observer; null stops the calls.
void observeHeapOperations (void (*observer)() noexcept) noexcept { heapOperationObserver = observer; }

// Snapshots the running totals and turns counting on, keeping the earlier flag so a nested counter
// leaves an outer one still counting.
ScopedAllocationCounter::ScopedAllocationCounter()
    : allocationsAtStart (threadAllocations), freesAtStart (threadFrees), bytesAtStart (threadBytes),
      wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = wasCounting; }

// Difference since construction, so operations seen while nested counters were alive are included.
std::size_t ScopedAllocationCounter::allocations() const { return threadAllocations - allocationsAtStart; }
std::size_t ScopedAllocationCounter::frees() const { return threadFrees - freesAtStart; }
std::size_t ScopedAllocationCounter::bytesAllocated() const { return threadBytes - bytesAtStart; }

// The thread id is read once here with the gettid system call, so the owner comparison needs no
// call inside the allocator.
ScopedLockHoldAllocationCounter::ScopedLockHoldAllocationCounter (const pthread_mutex_t* mutex)
    : operationsAtStart (operationsUnderWatchedLock), previousLock (watchedLock)
{
    watchingThread = static_cast<pid_t> (syscall (SYS_gettid));
    watchedLock = mutex;
}

ScopedLockHoldAllocationCounter::~ScopedLockHoldAllocationCounter()
{
    // Restores the lock an enclosing counter was watching.
    watchedLock = static_cast<const pthread_mutex_t*> (previousLock);
}

std::size_t ScopedLockHoldAllocationCounter::count() const { return operationsUnderWatchedLock - operationsAtStart; }
} // namespace testing_support
