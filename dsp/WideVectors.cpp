/*
 * Decides at run time whether the AVX2 builds of the loops may run: the CPU is probed once, and a
 * relaxed flag lets tests turn them off.
 */
#include "dsp/WideVectors.h"

#include <atomic>

namespace kwfx::wideVectors
{
namespace
{
bool cpuHasAvx2() noexcept
{
#if KORVO_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

std::atomic<bool> allowed{true};
} // namespace

bool available() noexcept
{
    // The CPU is probed on the first call only, and C++ makes that static initialisation
    // thread-safe.
    static const bool supported = cpuHasAvx2();
    return supported && allowed.load (std::memory_order_relaxed);
}

void setAllowed (bool shouldBeAllowed) noexcept { allowed.store (shouldBeAllowed, std::memory_order_relaxed); }
} // namespace kwfx::wideVectors
