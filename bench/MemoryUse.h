#pragma once

#include <cstddef>
#include <fstream>
#include <unistd.h>

// What the benchmarks that report memory share: the process's resident memory, read from Linux.
namespace memory_use
{
inline size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * (size_t)sysconf (_SC_PAGESIZE);
}

inline double megabytes (size_t bytes) { return (double)bytes / (1024.0 * 1024.0); }
} // namespace memory_use
