// Handing free memory back to the system (the C runtime's heap gives back
// what it can), and the memory the system has available.
#include "Memory.h"

#include <windows.h>

#include <malloc.h>

namespace vellaro {

void release_free_memory()
{
    _heapmin();
}

std::optional<std::uint64_t> available_memory()
{
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status) == 0)
        return std::nullopt;
    return status.ullAvailPhys;
}

} // namespace vellaro
