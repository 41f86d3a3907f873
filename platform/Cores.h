#pragma once
// The processor cores this process may run on.

namespace vellaro {

// How many cores the system lets this process use, at least one: those of
// its affinity mask (on Windows also within its job object's limits), not
// every core of the machine.
unsigned usable_cores();

} // namespace vellaro
