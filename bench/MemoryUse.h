#pragma once

#include <cstddef>
#include <fstream>
#include <string>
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

/** A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), in bytes; 0 when missing. */
inline size_t statusBytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string name;
    size_t kilobytes = 0;
    while (status >> name)
    {
        if (name == field + ":" && status >> kilobytes)
            return kilobytes * 1024;
        status.ignore (4096, '\n');
    }
    return 0;
}

/** The process's highest resident memory so far. */
inline size_t peakResidentBytes() { return statusBytes ("VmHWM"); }

inline double megabytes (size_t bytes) { return (double)bytes / (1024.0 * 1024.0); }
} // namespace memory_use
