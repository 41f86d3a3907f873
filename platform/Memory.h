#pragma once
// Handing memory the program has let go of back to the system, and how much
// the system has free for more.

#include <cstdint>
#include <optional>

namespace vellaro {

// Returns the free memory the allocator still holds to the system, so that
// the next step of a large conversion does not stand on top of the last
// one's. Harmless where the allocator keeps nothing back.
void release_free_memory();

// The bytes of memory the system could give programs now without swapping
// (Linux's MemAvailable, Windows's available physical memory); none when it
// does not say.
std::optional<std::uint64_t> available_memory();

} // namespace vellaro
