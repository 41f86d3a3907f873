// Handing free memory back to the system (glibc keeps freed memory in its
// arenas), and the memory the system has available.
#include "Memory.h"

#include <cstdlib> // says whether this is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <fstream>
#include <string>

namespace vellaro {

void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<std::uint64_t> available_memory()
{
    // Linux counts what the page cache would give back too.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
#ifdef _SC_AVPHYS_PAGES
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#endif
    return std::nullopt;
}

} // namespace vellaro
