// Handing free memory back to the system: the C runtime's heap gives back what it can.
#include "Memory.h"

#include <malloc.h>

namespace vellaro {

void release_free_memory()
{
    _heapmin();
}

} // namespace vellaro
