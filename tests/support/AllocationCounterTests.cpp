#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
/** Keeps the compiler from leaving out an allocation whose result is never used. */
void keep (void* p) { asm volatile("" : : "g"(p) : "memory"); }
} // namespace

// The allocation checks of every other test stand on this counter, in the plain build and in the
// sanitizer builds alike: an allocation it missed would let a real-time fault pass unseen.
TEST (AllocationCounter, SeesOperatorNewMallocReallocAndTheirFrees)
{
    using testing_support::ScopedAllocationCounter;

    {
        const ScopedAllocationCounter counter;
        auto object = std::make_unique<int> (1);
        keep (object.get());
        object.reset();
        EXPECT_EQ (counter.allocations(), 1u) << "operator new";
        EXPECT_EQ (counter.frees(), 1u) << "operator delete";
    }

    {
        const ScopedAllocationCounter counter;
        auto* block = std::malloc (64);
        keep (block);
        block = std::realloc (block, 1 << 20);
        keep (block);
        std::free (block);
        EXPECT_GE (counter.allocations(), 2u) << "malloc and realloc";
        EXPECT_GE (counter.frees(), 1u) << "free";
    }
}
