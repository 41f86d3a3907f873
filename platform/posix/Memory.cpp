// Handing free memory back to the system: glibc keeps freed memory in its arenas.
#include "Memory.h"

#include <cstdlib> // says whether this is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vellaro {

void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace vellaro
