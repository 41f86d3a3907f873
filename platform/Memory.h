#pragma once
// Handing memory the program has let go of back to the system.

namespace vellaro {

// Returns the free memory the allocator still holds to the system, so that
// the next step of a large conversion does not stand on top of the last
// one's. Harmless where the allocator keeps nothing back.
void release_free_memory();

} // namespace vellaro
