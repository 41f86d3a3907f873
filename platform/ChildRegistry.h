#pragma once
// Inside the platform layer: the children of run_child that are running, so
// that one or all of them can be ended from another thread.

#include "ChildProcess.h"

#include <cstdint>
#include <mutex>

namespace vellaro::child_registry {

// What ends one child with everything it started: its process group id on
// POSIX, its job object's handle on Windows.
using Native = std::intptr_t;

// Ends the child behind `native`; defined by each platform's side.
void kill_native(Native native);

// Held while a child starts, so that none escapes terminate_children.
std::mutex &start_mutex();

// Records a started child (call with start_mutex held) and ties it to `stop`
// (may be null); a stop requested already kills it at once. Returns its id.
std::uint64_t add(Native native, ChildStop *stop);

// Forgets the child with `id` after it ended. True when it had been killed
// through this registry (a stop or terminate_children).
bool remove(std::uint64_t id, ChildStop *stop);

// Kills every recorded child.
void kill_all();

} // namespace vellaro::child_registry
