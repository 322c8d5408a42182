#pragma once

#include <cstddef>

namespace testing_support
{
/** Counts the heap allocations made by the current thread while it is alive. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace testing_support
